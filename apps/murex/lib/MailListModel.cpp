/*
 * Table model over page_, which holds MailListItem rows and a sort order, shown in four fixed
 * columns: From, Subject, Date, Size. Cell text is cut to one line of at most kMaxShownChars
 * characters, and column 0 carries the row's picture from IconSet. Rows change through full resets
 * (check result, removed rows, clear, set) or through sortByHeader, which reorders them in place
 * and drops every persistent index.
 */
#include "murex/lib/MailListModel.h"

#include "base/Strings.h"
#include "checker/MailItemBuilder.h"
#include "murex/lib/IconSet.h"
#include "qtsupport/QtText.h"

namespace viv::murex {

namespace {

// Maps a view section to its column. columnOf sends an out-of-range section to From.
constexpr ListColumn kColumns[MailListModel::kColumnCount] = {ListColumn::From, ListColumn::Subject,
                                                              ListColumn::Date, ListColumn::Size};

// One line, not longer than the list shows: control characters (a CR or LF
// in a decoded header) would break the row; the rest stays as sent, right-
// to-left marks included.
QString shownText(const std::string& text) {
    std::string_view head(text);
    // Enough bytes for kMaxShownChars characters of up to four bytes each.
    head = head.substr(0, static_cast<size_t>(MailListModel::kMaxShownChars) * 4);
    QString s = gui::qs(blankControls(head));
    if (s.size() > MailListModel::kMaxShownChars) {
        qsizetype n = MailListModel::kMaxShownChars;
        // If the last kept unit is the first half of a surrogate pair, cutting there would leave
        // half a character. A character of two units that straddles the limit is dropped whole.
        if (s[n - 1].isHighSurrogate())
            --n;
        s.truncate(n);
    }
    return s;
}

}  // namespace

MailListModel::MailListModel(QObject* parent) : QAbstractTableModel(parent) {}

int MailListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(page_.rows.size());
}

int MailListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

ListColumn MailListModel::columnOf(int section) {
    return kColumns[section >= 0 && section < kColumnCount ? section : 0];
}

QString MailListModel::title(ListColumn column) {
    switch (column) {
        case ListColumn::From:
            return QStringLiteral("From");
        case ListColumn::Subject:
            return QStringLiteral("Subject");
        case ListColumn::Date:
            return QStringLiteral("Date");
        case ListColumn::Size:
            return QStringLiteral("Size");
    }
    return {};
}

QVariant MailListModel::data(const QModelIndex& index, int role) const {
    // A row index outside page_.rows gives an empty value.
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= page_.rows.size())
        return {};
    const MailListItem& r = page_.rows[static_cast<size_t>(index.row())];
    ListColumn column = columnOf(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            switch (column) {
                case ListColumn::From:
                    return shownText(r.from);
                case ListColumn::Subject:
                    return shownText(r.subject);
                case ListColumn::Date:
                    return shownText(r.dateText);
                case ListColumn::Size:
                    return shownText(r.sizeText);
            }
            break;
        case Qt::DecorationRole:
            // Only the first column shows the row's picture, chosen by rowImage.
            if (index.column() == 0)
                return IconSet::listImage(rowImage(r));
            break;
        case Qt::TextAlignmentRole:
            if (column == ListColumn::Size)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            break;
        default:
            break;
    }
    return {};
}

QVariant MailListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return title(columnOf(section));
    if (role == Qt::TextAlignmentRole && columnOf(section) == ListColumn::Size)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

void MailListModel::showCheckResult(CheckOutcome& outcome, MailCheckType mailCheckType, bool webmail) {
    // A reset makes views drop their selection and every persistent index.
    beginResetModel();
    viv::showCheckResult(page_, outcome, mailCheckType, webmail);
    endResetModel();
}

void MailListModel::removeDeletedRows(const std::vector<MailRowId>& deleted) {
    // An empty list causes no reset, so the view keeps its selection.
    if (deleted.empty())
        return;
    beginResetModel();
    viv::removeDeletedRows(page_, deleted);
    endResetModel();
}

void MailListModel::clearRows() {
    beginResetModel();
    page_.rows.clear();
    endResetModel();
}

void MailListModel::setRows(std::vector<MailListItem> rows) {
    beginResetModel();
    page_.rows = std::move(rows);
    endResetModel();
}

bool MailListModel::sortByHeader(ListColumn column, bool accountBusy) {
    // Returning false tells the caller that nothing moved, so the sort indicator is left alone.
    if (accountBusy || selectionInUse_)
        return false;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    page_.sortOrder = page_.sortOrder.clicked(column);
    sortRows(page_.rows, page_.sortOrder);
    // Rows moved as a whole: no persistent index follows them, so the view
    // starts without a selection, as after a rebuild.
    const QModelIndexList persistent = persistentIndexList();
    // Every persistent index is mapped to an invalid one.
    changePersistentIndexList(persistent, QModelIndexList(persistent.size()));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

}  // namespace viv::murex
