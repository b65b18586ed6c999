/*
 * Serves a Qt table view from a mailbox index without keeping a record per row in memory. load()
 * and clear() reset the whole model: the open index file, the record numbers in display order and
 * the deleted view's check set. data() turns a row into a record number and then into a record
 * through cachedRecord(), which reads blocks of consecutive records on demand into a mutable
 * cache. Sorting, finding and removal work only on the numbers vector, with layout or reset
 * signals around each change. Any call that follows a change to records on disk drops the cache
 * blocks involved before views read again.
 */
#include "skyquill/lib/MailboxModel.h"

#include <algorithm>

#include "qtsupport/QtText.h"
#include "skyquill/lib/SkyquillIcons.h"

namespace viv::skyquill {

namespace {

// Records per cached block, and blocks kept: a screenful of rows is one or
// two blocks.
constexpr int32_t kBlock = 64;
// When the cache holds this many blocks it is emptied before the next block goes in, so at most 64
// blocks of 64 records are held.
constexpr size_t kMaxBlocks = 64;

}  // namespace

MailboxModel::MailboxModel(QObject* parent) : QAbstractTableModel(parent) {
    // The four icons are built once here; data() picks one per record with store::mailImageIndex.
    for (int i = 0; i < 4; ++i) images_[static_cast<size_t>(i)] = mailImage(i);
}

MailboxModel::~MailboxModel() = default;

Status MailboxModel::load(const std::string& indexPath, bool deletedView) {
    // All state is replaced inside one reset bracket. On failure the list is empty, but
    // indexPath_, kind_ and deletedView_ already hold the new values, so fillList() retries the
    // same mailbox and view.
    beginResetModel();
    indexPath_ = indexPath;
    kind_ = store::mailboxKindOf(indexPath);
    deletedView_ = deletedView;
    checked_.clear();
    cache_.clear();
    numbers_.clear();
    index_.reset();
    hasDeleted_ = false;
    Result<store::MailListRows> rows = store::readMailListRows(indexPath, deletedView);
    if (rows) {
        index_ = std::move(rows->index);
        numbers_ = std::move(rows->numbers);
        hasDeleted_ = rows->hasDeleted;
    }
    endResetModel();
    // Column titles depend on kind_ (see headerData), so a different kind of mailbox needs the
    // header repainted as well.
    emit headerDataChanged(Qt::Horizontal, 0, store::kMailListColumns - 1);
    // The error is returned only after endResetModel(), so the begin/end pair stays balanced on
    // failure.
    if (!rows)
        return rows.error();
    return Status::success();
}

void MailboxModel::clear() {
    beginResetModel();
    numbers_.clear();
    checked_.clear();
    cache_.clear();
    index_.reset();
    hasDeleted_ = false;
    endResetModel();
}

int MailboxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(numbers_.size());
}

int MailboxModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store::kMailListColumns;
}

// Record numbers start at 1; block b holds numbers b*64+1 to b*64+64, so number 130 is in block 2
// at offset 1. Returns null without an index, for numbers below 1 or past wholeRecords(), or when
// the read fails. The pointer is valid only until the cache is next cleared or that block erased,
// so callers use it at once or copy the record.
const store::MailRecord* MailboxModel::cachedRecord(int32_t number) const {
    if (!index_ || number < 1)
        return nullptr;
    int32_t block = (number - 1) / kBlock;
    auto it = cache_.find(block);
    if (it == cache_.end()) {
        int32_t first = block * kBlock + 1;
        // The last block is cut short at the record count: with 130 records, block 2 holds only
        // numbers 129 and 130.
        int32_t last = std::min(first + kBlock - 1, index_->wholeRecords());
        if (last < first)
            return nullptr;
        std::vector<store::MailRecord> records(static_cast<size_t>(last - first + 1));
        if (!index_->readRecords(first, records))
            return nullptr;
        // A full cache drops every block, and the new block is inserted after that, so the block
        // just read is always present on return.
        if (cache_.size() >= kMaxBlocks)
            cache_.clear();
        it = cache_.emplace(block, std::move(records)).first;
    }
    size_t at = static_cast<size_t>((number - 1) % kBlock);
    // Covers a number past the end of a short last block.
    return at < it->second.size() ? &it->second[at] : nullptr;
}

std::optional<store::MailRecord> MailboxModel::recordAt(int row) const {
    // A row outside the list maps to number 0, which cachedRecord() rejects, giving nullopt.
    const store::MailRecord* r = cachedRecord(numberAt(row));
    if (!r)
        return std::nullopt;
    return *r;
}

QVariant MailboxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    int32_t number = numbers_[static_cast<size_t>(index.row())];
    auto column = static_cast<store::MailListColumn>(index.column());
    // The check state is answered before any record is read, so the deleted view's check boxes
    // cost no disk access.
    if (role == Qt::CheckStateRole && deletedView_ && column == store::MailListColumn::Number)
        return checked_.count(number) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && column == store::MailListColumn::Size)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Only display, decoration and tooltip need the record; tooltips get the same text as the
    // display role.
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole)
        return {};
    const store::MailRecord* r = cachedRecord(number);
    if (!r)
        return {};
    if (role == Qt::DecorationRole) {
        if (column != store::MailListColumn::Number)
            return {};
        return images_[static_cast<size_t>(store::mailImageIndex(*r))];
    }
    switch (column) {
        case store::MailListColumn::Number:
            return QString::number(number);
        case store::MailListColumn::Party:
            return gui::qs(r->partyString());
        case store::MailListColumn::Subject:
            return gui::qs(r->subjectString());
        case store::MailListColumn::Sent:
            return gui::qs(r->dateString());
        case store::MailListColumn::Size:
            return gui::qs(store::mailSizeText(r->dataSize));
    }
    return {};
}

bool MailboxModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!deletedView_ || role != Qt::CheckStateRole || !index.isValid() || index.column() != 0)
        return false;
    // checked_ is keyed by record number, not row, so checks survive sorting and row removal.
    int32_t number = numberAt(index.row());
    if (value.value<Qt::CheckState>() == Qt::Checked)
        checked_.insert(number);
    else
        checked_.erase(number);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant MailboxModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= store::kMailListColumns)
        return {};
    if (role == Qt::DisplayRole)
        return gui::qs(store::mailListColumnTitle(static_cast<store::MailListColumn>(section), kind_));
    if (role == Qt::TextAlignmentRole && section == static_cast<int>(store::MailListColumn::Size))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags MailboxModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (deletedView_ && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

int32_t MailboxModel::numberAt(int row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    return numbers_[static_cast<size_t>(row)];
}

int MailboxModel::rowOf(int32_t number) const {
    auto it = std::find(numbers_.begin(), numbers_.end(), number);
    return it == numbers_.end() ? -1 : static_cast<int>(it - numbers_.begin());
}

// The direction is kept per column: the first sort of a column ascends and each later sort of that
// same column flips it. sortedOnce_ tells a first sort apart from a previous ascending one.
Result<Qt::SortOrder> MailboxModel::sortByColumn(int column) {
    if (column < 0 || column >= store::kMailListColumns || !index_)
        return makeError(0, "no such column");
    auto c = static_cast<size_t>(column);
    bool descending = sortedOnce_[c] ? !descending_[c] : false;
    // Sorting a copy means a failed sort leaves the rows and the remembered direction untouched.
    std::vector<int32_t> numbers = numbers_;
    Status st =
        store::sortMailListRows(*index_, numbers, static_cast<store::MailListColumn>(column), !descending);
    if (!st)
        return st.error();
    sortedOnce_[c] = true;
    descending_[c] = descending;
    // The row count stays the same, so a layout change is signalled instead of a reset.
    emit layoutAboutToBeChanged();
    numbers_ = std::move(numbers);
    emit layoutChanged();
    return descending ? Qt::DescendingOrder : Qt::AscendingOrder;
}

Result<std::vector<size_t>> MailboxModel::find(size_t start, bool inParty, bool inSubject,
                                               const std::string& text) const {
    // Without an index there is nothing to search: an empty result, not an error.
    if (!index_)
        return std::vector<size_t>{};
    return store::findMailListRows(*index_, numbers_, start, inParty, inSubject, text);
}

void MailboxModel::removeNumbers(const std::vector<int>& numbers) {
    // Duplicates in the input collapse, and each row test in erase_if is a set lookup.
    std::unordered_set<int32_t> gone(numbers.begin(), numbers.end());
    beginResetModel();
    std::erase_if(numbers_, [&](int32_t n) { return gone.count(n) > 0; });
    for (int32_t n : gone) checked_.erase(n);
    // Every block is dropped, since the records on disk may have changed with the removal.
    cache_.clear();
    endResetModel();
}

void MailboxModel::recordChanged(int32_t number) {
    // Only the block holding this number is dropped, so the next paint rereads the changed record;
    // the row's columns are all repainted.
    cache_.erase((number - 1) / kBlock);
    int row = rowOf(number);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, store::kMailListColumns - 1));
}

std::vector<int> MailboxModel::checkedNumbers() const {
    std::vector<int> out(checked_.begin(), checked_.end());
    // checked_ has no order, so the numbers are sorted ascending.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace viv::skyquill
