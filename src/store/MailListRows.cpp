/*
 * Builds the mailbox list's record numbers and works on them without keeping the records in
 * memory. readMailListRows scans the whole index in blocks under the pair lock. It keeps the
 * numbers of the rows for the view, newest first, and leaves the index open in the result.
 * sortMailListRows and findMailListRows read records back through that index with forEachRecord,
 * which groups the rows into ascending block reads. A row is a position in the numbers vector, and
 * record numbers count from 1.
 */
#include "store/MailListRows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/Strings.h"
#include "store/PairLock.h"

namespace viv::store {

namespace {

// Replaces the index's own text in every failure of readMailListRows except kErrNotMailbox.
constexpr const char* kReadFailed = "Failed to read mail list.";
// Records read at once while scanning: 240 KB of index.
constexpr size_t kScanBatch = 1024;

// Calls visit(row, record) for the rows from `start` on, reading the index
// in ascending blocks whatever the order of the rows (a sorted list would
// otherwise read one block per row).
template <class Visit>
Status forEachRecord(const MailboxFile& index, const std::vector<int32_t>& numbers, size_t start,
                     Visit visit) {
    // One buffer is reused for every read, and readBlock fills only its first last - first + 1
    // entries. Both paths below keep that count at kScanBatch or less.
    std::vector<MailRecord> batch(kScanBatch);
    auto readBlock = [&](int32_t first, int32_t last) {
        return index.readRecords(first,
                                 std::span<MailRecord>(batch.data(), static_cast<size_t>(last - first + 1)));
    };
    // The list as read (newest first) needs no reordering: walk it block by block.
    bool descending =
        std::is_sorted(numbers.begin() + static_cast<std::ptrdiff_t>(std::min(start, numbers.size())),
                       numbers.end(), std::greater<>());
    if (descending) {
        for (size_t row = start; row < numbers.size();) {
            int32_t last = numbers[row];
            // A block ends at the row's number and reaches back up to kScanBatch records, stopping
            // at 1. For a row numbered 3000 the block is 1977..3000, and every following row down
            // to 1977 is served from it.
            int32_t first = std::max<int32_t>(1, last - static_cast<int32_t>(kScanBatch) + 1);
            Status st = readBlock(first, last);
            if (!st)
                return st;
            // In descending order the rows one block serves are consecutive, so the outer loop
            // resumes at the first row below the block.
            for (; row < numbers.size() && numbers[row] >= first; ++row)
                visit(row, batch[static_cast<size_t>(numbers[row] - first)]);
        }
        return Status::success();
    }
    // Otherwise the rows are sorted by record number, each paired with its row so that visit still
    // gets the row it belongs to.
    std::vector<std::pair<int32_t, size_t>> byNumber;
    byNumber.reserve(numbers.size() - std::min(start, numbers.size()));
    for (size_t row = start; row < numbers.size(); ++row) byNumber.emplace_back(numbers[row], row);
    std::sort(byNumber.begin(), byNumber.end());
    for (size_t i = 0; i < byNumber.size();) {
        int32_t first = byNumber[i].first;
        // Blocks start at the smallest number left and never read past the largest one wanted.
        // Numbers 5, 900 and 4000 give the blocks 5..1028 and 4000..4000.
        int32_t last = std::min(byNumber.back().first, first + static_cast<int32_t>(kScanBatch) - 1);
        Status st = readBlock(first, last);
        if (!st)
            return st;
        for (; i < byNumber.size() && byNumber[i].first <= last; ++i)
            visit(byNumber[i].second, batch[static_cast<size_t>(byNumber[i].first - first)]);
    }
    return Status::success();
}

}  // namespace

Result<MailListRows> readMailListRows(const std::string& indexPath, bool deletedView) {
    PairLock lock(indexPath);
    if (!lock.locked())
        return makeError(kErrNoData, kReadFailed, ErrorKind::LocalFile);
    // Done under the lock and before openIndex, so the index opened below is the one left after
    // the interrupted compaction is settled.
    finishInterruptedCompaction(indexPath);
    MailListRows rows;
    rows.index = std::make_unique<MailboxFile>();
    Status st = rows.index->openIndex(indexPath);
    if (!st) {
        Error e = st.error();
        // Every failure other than kErrNotMailbox keeps its code but gets kReadFailed as its text.
        if (e.code != kErrNotMailbox)
            e.text = kReadFailed;
        return e;
    }
    int32_t count = rows.index->count();
    std::vector<MailRecord> batch(kScanBatch);
    for (int32_t first = 1; first <= count; first += static_cast<int32_t>(kScanBatch)) {
        // The last block is shorter: with 2500 records the blocks are 1..1024, 1025..2048 and
        // 2049..2500, the last with len 452.
        size_t len = std::min<size_t>(kScanBatch, static_cast<size_t>(count - first + 1));
        st = rows.index->readRecords(first, std::span<MailRecord>(batch.data(), len));
        if (!st)
            return makeError(st.error().code, kReadFailed, ErrorKind::LocalFile);
        for (size_t i = 0; i < len; ++i) {
            bool deleted = batch[i].isDeleted();
            // hasDeleted looks at every record, whichever view's rows are kept.
            rows.hasDeleted = rows.hasDeleted || deleted;
            if (deleted == deletedView)
                rows.numbers.push_back(first + static_cast<int32_t>(i));
        }
    }
    // The numbers were collected in ascending order. Reversing them gives newest first, which
    // forEachRecord reads without sorting.
    std::reverse(rows.numbers.begin(), rows.numbers.end());
    return rows;
}

Status sortMailListRows(const MailboxFile& index, std::vector<int32_t>& numbers, MailListColumn column,
                        bool ascending) {
    // keys[i] belongs to numbers[i]; equal keys fall back to the number.
    auto order = [&](auto& keys) {
        using Key = typename std::decay_t<decltype(keys)>::value_type;
        std::vector<std::pair<Key, int32_t>> rows(numbers.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = {keys[i], numbers[i]};
        // Sorting (key, number) pairs breaks ties by number in the same direction as the keys, so
        // a descending sort also puts equal keys in descending number.
        if (ascending)
            std::sort(rows.begin(), rows.end());
        else
            std::sort(rows.begin(), rows.end(), std::greater<>());
        for (size_t i = 0; i < rows.size(); ++i) numbers[i] = rows[i].second;
    };
    if (column == MailListColumn::Number) {
        // For the number column the key is the number itself.
        std::vector<int32_t> keys = numbers;
        order(keys);
        return Status::success();
    }
    if (column == MailListColumn::Size || column == MailListColumn::Sent) {
        std::vector<int64_t> keys(numbers.size());
        Status st = forEachRecord(index, numbers, 0, [&](size_t row, const MailRecord& r) {
            // Dates sort by sentSortKey, so a date text it cannot read gets -1 and gathers at the
            // low end.
            keys[row] = column == MailListColumn::Size ? r.dataSize : sentSortKey(r.dateString());
        });
        if (!st)
            return st;
        order(keys);
        return Status::success();
    }
    // Texts go into blocks of one megabyte that never move, and rows point
    // into them: a million separate strings would cost a million allocations,
    // one growing buffer twice its size while it grows.
    struct TextRow {
        const char* text;
        uint32_t length;
        int32_t number;
    };
    constexpr size_t kTextBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    // Starting at kTextBlock makes the first row allocate a block.
    size_t used = kTextBlock;
    std::vector<TextRow> rows(numbers.size());
    Status st = forEachRecord(index, numbers, 0, [&](size_t row, const MailRecord& r) {
        const char* text = column == MailListColumn::Party ? r.party : r.subject;
        // strnlen keeps the length within the field's size, even when a field fills its whole
        // array without a NUL.
        size_t length = ::strnlen(text, column == MailListColumn::Party ? sizeof r.party : sizeof r.subject);
        // A text that does not fit in what is left of the current block starts a new block, and
        // that unused tail stays empty.
        if (used + length > kTextBlock) {
            blocks.push_back(std::make_unique<char[]>(kTextBlock));
            used = 0;
        }
        char* at = blocks.back().get() + used;
        std::memcpy(at, text, length);
        used += length;
        rows[row] = {at, static_cast<uint32_t>(length), numbers[row]};
    });
    if (!st)
        return st;
    std::sort(rows.begin(), rows.end(), [&](const TextRow& a, const TextRow& b) {
        // The bytes are compared through string_view, so "Re" sorts before "re" and a prefix sorts
        // before any longer text that starts with it.
        int c = std::string_view(a.text, a.length).compare(std::string_view(b.text, b.length));
        if (c == 0)
            return ascending ? a.number < b.number : a.number > b.number;
        return ascending ? c < 0 : c > 0;
    });
    // rows[row] was filled from numbers[row], so writing each number back in sorted order reorders
    // the list.
    for (size_t i = 0; i < rows.size(); ++i) numbers[i] = rows[i].number;
    return Status::success();
}

Result<std::vector<size_t>> findMailListRows(const MailboxFile& index, const std::vector<int32_t>& numbers,
                                             size_t start, bool inParty, bool inSubject,
                                             std::string_view text) {
    std::vector<size_t> found;
    // Nothing is read when the text is empty or neither field is chosen.
    if (text.empty() || (!inParty && !inSubject))
        return found;
    // hit is indexed by row over the whole list, and the rows before start stay false.
    std::vector<bool> hit(numbers.size());
    Status st = forEachRecord(index, numbers, start, [&](size_t row, const MailRecord& r) {
        hit[row] = (inParty && ifind(r.partyString(), text) != std::string_view::npos) ||
                   (inSubject && ifind(r.subjectString(), text) != std::string_view::npos);
    });
    if (!st)
        return st.error();
    // Walking the rows in order makes the result ascending by row, whatever order forEachRecord
    // visited them in.
    for (size_t row = start; row < hit.size(); ++row)
        if (hit[row])
            found.push_back(row);
    return found;
}

}  // namespace viv::store
