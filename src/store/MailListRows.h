#pragma once
// The rows of the mailbox window's list without holding the records: the
// list keeps only the record numbers in the order shown and reads a record
// when a row is drawn, so a mailbox of a million mails costs 4 MB of numbers,
// not a million rows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "store/MailListLayout.h"
#include "store/MailboxFile.h"

namespace viv::store {

struct MailListRows {
    // The pair's index, open for reading the records of the rows.
    std::unique_ptr<MailboxFile> index;
    // Record numbers (positions in the index, from 1), newest first.
    std::vector<int32_t> numbers;
    // Whether the pair holds records flagged deleted.
    bool hasDeleted = false;
};

// Reads the counted records of the pair (under its lock, after finishing an
// interrupted compaction; a missing index is created empty): the records not
// flagged deleted, or in the deleted view only the flagged ones. Errors carry
// "Failed to read mail list." or the index's own message ("This is not an
// Vivorizud mailbox!").
Result<MailListRows> readMailListRows(const std::string& indexPath, bool deletedView);

// Orders the numbers by the column of their records: the number and the size
// by value, the date by sentSortKey, party and subject by their bytes; equal
// values keep record order. Reads the records in blocks.
Status sortMailListRows(const MailboxFile& index, std::vector<int32_t>& numbers, MailListColumn column,
                        bool ascending);

// The rows from `start` to the end whose party (inParty) or subject
// (inSubject) contains `text`, ASCII case ignored. Empty text finds nothing.
Result<std::vector<size_t>> findMailListRows(const MailboxFile& index, const std::vector<int32_t>& numbers,
                                             size_t start, bool inParty, bool inSubject,
                                             std::string_view text);

}  // namespace viv::store
