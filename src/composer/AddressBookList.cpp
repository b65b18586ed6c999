/*
 * Holds the address dialog's rows in memory, each a copy of an entry's texts with a check mark,
 * and applies each command to that vector. The constructor loads the groups and the book, turning
 * each stored group index into a name. add, edit, remove and sortBy set changed_. saveIfChanged
 * writes the rows back through saveAddressRows, which maps the names to indexes again.
 */
#include "composer/AddressBookList.h"

#include <algorithm>

namespace viv::composer {

AddressBookList::AddressBookList(std::string folder, ProfileFile& settings)
    : folder_(std::move(folder)), settings_(settings), groups_(readGroups(settings)) {
    Result<std::vector<AddressEntry>> book = readAddressBook(folder_);
    // An unreadable book leaves the list empty and changed_ false, so saveIfChanged does not
    // overwrite it.
    if (!book)
        return;
    for (const AddressEntry& e : *book)
        rows_.push_back(Row{AddressRow{e.name, e.address, groupNameFor(e.group, groups_)}, false});
}

void AddressBookList::setChecked(size_t index, bool checked) {
    if (index < rows_.size())
        rows_[index].checked = checked;
}

bool AddressBookList::add(const AddressRow& row) {
    if (row.address.empty())
        return false;
    rows_.push_back(Row{row, false});
    changed_ = true;
    return true;
}

void AddressBookList::edit(size_t index, const AddressRow& row) {
    if (index >= rows_.size())
        return;
    bool checked = rows_[index].checked;
    // Erasing and then appending moves the row to the end, so every row after it shifts down by
    // one index.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    rows_.push_back(Row{row, checked});
    if (!row.group.empty() && std::find(groups_.begin(), groups_.end(), row.group) == groups_.end()) {
        addGroup(settings_, groups_, row.group);
        groups_.push_back(row.group);
    }
    changed_ = true;
}

void AddressBookList::remove(const std::vector<size_t>& indexes) {
    // A flag per row makes duplicate and out-of-range indexes harmless and keeps the remaining
    // rows in their order.
    std::vector<bool> drop(rows_.size(), false);
    bool any = false;
    for (size_t i : indexes) {
        if (i < rows_.size()) {
            drop[i] = true;
            any = true;
        }
    }
    if (!any)
        return;
    std::vector<Row> kept;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!drop[i])
            kept.push_back(std::move(rows_[i]));
    }
    rows_ = std::move(kept);
    changed_ = true;
}

bool AddressBookList::sortBy(Column column) {
    // The flag flips before sorting, and both flags start false, so the first click sorts
    // ascending. Clicking Address and then Group flips the shared flag twice, so the Group sort is
    // descending.
    bool& flag = column == kName ? nameAscending_ : otherAscending_;
    flag = !flag;
    const bool ascending = flag;
    auto text = [column](const Row& r) -> const std::string& {
        switch (column) {
            case kName:
                return r.values.name;
            case kAddress:
                return r.values.address;
            default:
                return r.values.group;
        }
    };
    // std::string compares its bytes as unsigned values: a byte-wise order
    // that keeps multi-byte characters together.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        return ascending ? text(a) < text(b) : text(b) < text(a);
    });
    changed_ = true;
    return ascending;
}

std::vector<std::string> AddressBookList::chosenRecipients() const {
    std::vector<std::string> texts;
    for (const Row& r : rows_) {
        if (!r.checked)
            continue;
        std::string t = recipientText(r.values.name, r.values.address);
        if (!t.empty())
            texts.push_back(std::move(t));
    }
    return texts;
}

Status AddressBookList::saveIfChanged() {
    if (!changed_)
        return Status::success();
    std::vector<AddressRow> rows;
    rows.reserve(rows_.size());
    for (const Row& r : rows_) rows.push_back(r.values);
    Status saved = saveAddressRows(folder_, rows, groups_);
    if (saved)
        changed_ = false;
    return saved;
}

}  // namespace viv::composer
