#pragma once
// The rows of the address book dialog and what its commands do to them: the
// book and its group list loaded at start, add, edit, delete, sort, the
// recipients of the checked rows, and saving when anything changed. The
// dialog only shows these rows and carries out the commands.
#include <string>
#include <vector>

#include "base/Result.h"
#include "composer/AddressGroups.h"
#include "platform/ProfileFile.h"

namespace viv::composer {

class AddressBookList {
  public:
    enum Column { kName = 0, kAddress = 1, kGroup = 2 };
    struct Row {
        AddressRow values;
        bool checked = false;
    };

    // Reads the group list (creating "friend" when it is empty) and the book
    // of `folder` (an unreadable book shows no rows and is left alone unless
    // the rows are changed).
    AddressBookList(std::string folder, ProfileFile& settings);

    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<std::string>& groups() const { return groups_; }
    bool changed() const { return changed_; }

    void setChecked(size_t index, bool checked);

    // Add: a row with a non-empty address is appended; a group text that is
    // not in the list is shown in the row but not added to the list (the
    // saved entry then gets group 0). False when nothing was added.
    bool add(const AddressRow& row);
    // Edit: the row leaves its place and comes back at the end with the new
    // values and its check mark; a group text that is not in the list is
    // added to it and to the settings as the next "GroupStr%d".
    void edit(size_t index, const AddressRow& row);
    // Delete: the rows at these indexes (any order, duplicates ignored).
    void remove(const std::vector<size_t>& indexes);
    // A click on a column header: flips that column's direction (the name
    // column has a flag of its own, the other two share one; the first sort is
    // ascending) and sorts the rows by the column's text byte by byte, rows
    // with equal texts keeping their order. Returns whether it sorted
    // ascending. Sorting counts as a change, so the order is saved.
    bool sortBy(Column column);

    // The recipient texts of the checked rows in row order, empty ones left out.
    std::vector<std::string> chosenRecipients() const;

    // Writes the rows in list order when they changed; success when nothing
    // needed saving.
    Status saveIfChanged();

  private:
    std::string folder_;
    ProfileFile& settings_;
    std::vector<Row> rows_;
    std::vector<std::string> groups_;
    bool changed_ = false;
    bool nameAscending_ = false;
    bool otherAscending_ = false;
};

}  // namespace viv::composer
