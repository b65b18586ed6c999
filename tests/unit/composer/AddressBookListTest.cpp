/*
 * Tests AddressBookList, the editable view over the saved address book and the group names kept in
 * the settings file. The fixture writes two group names (friend, work) and saves three entries
 * with group indexes 1, 0 and 7. Each test builds a list from that folder and settings file, then
 * changes rows by adding, editing, removing, checking or sorting them. It then checks the rows,
 * the group list, the settings file and the book that saveIfChanged writes back.
 */
#include <gtest/gtest.h>

#include "composer/AddressBookList.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

class AddressBookListTest : public ::testing::Test {
  protected:
    // Group 7 lies beyond the two group names on purpose, so the loader's fallback for an
    // out-of-range index is exercised.
    void SetUp() override {
        dir.write("skyquill.ini", "[Group]\nGroupStr0=friend\nGroupStr1=work\n");
        ASSERT_TRUE(saveAddressBook(
            dir.path(),
            {{"Bob", "bob@example.org", 1}, {"alice", "alice@example.org", 0}, {"Nameless", "", 7}}));
    }
    std::vector<std::string> names(const AddressBookList& list) const {
        std::vector<std::string> out;
        for (const auto& r : list.rows()) out.push_back(r.values.name);
        return out;
    }
    // dir is declared before settings, so it is constructed first; the initializer of settings
    // calls dir.file and needs it.
    TempDir dir;
    ProfileFile settings{dir.file("skyquill.ini")};
};

TEST_F(AddressBookListTest, LoadsRowsWithTheirGroupNames) {
    AddressBookList list(dir.path(), settings);
    ASSERT_EQ(list.rows().size(), 3u);
    EXPECT_EQ(list.rows()[0].values.group, "work");
    EXPECT_EQ(list.rows()[2].values.group, "friend") << "an index beyond the list shows group 0";
    EXPECT_FALSE(list.changed());
    // saveIfChanged returns true even when there is nothing to write.
    EXPECT_TRUE(list.saveIfChanged());
    EXPECT_EQ(list.groups(), (std::vector<std::string>{"friend", "work"}));
}

TEST_F(AddressBookListTest, AddNeedsAnAddressAndLeavesTheGroupListAlone) {
    AddressBookList list(dir.path(), settings);
    // A row without an address is refused and does not mark the list as changed.
    EXPECT_FALSE(list.add({"No address", "", "friend"}));
    EXPECT_FALSE(list.changed());
    EXPECT_TRUE(list.add({"Carol", "carol@example.org", "family"}));
    EXPECT_EQ(list.rows().back().values.group, "family");
    EXPECT_EQ(list.groups().size(), 2u);
    ASSERT_TRUE(list.saveIfChanged());
    // Adding a row with an unknown group shows that name in the row but does not add it to the
    // group list or the settings file.
    EXPECT_EQ(readAddressBook(dir.path())->back().group, 0) << "an unknown group is saved as group 0";
    EXPECT_EQ(settings.getString("Group", "GroupStr2"), "");
}

TEST_F(AddressBookListTest, EditMovesTheRowToTheEndAndAddsANewGroup) {
    AddressBookList list(dir.path(), settings);
    // The checked mark set on row 0 must follow the row when edit moves it to the end.
    list.setChecked(0, true);
    list.edit(0, {"Robert", "bob@example.org", "club"});
    EXPECT_EQ(names(list), (std::vector<std::string>{"alice", "Nameless", "Robert"}));
    EXPECT_TRUE(list.rows().back().checked);
    EXPECT_EQ(list.groups().back(), "club");
    // An edited row with a new group name appends that name as GroupStr2, so the saved row gets
    // index 2.
    EXPECT_EQ(settings.getString("Group", "GroupStr2"), "club");
    ASSERT_TRUE(list.saveIfChanged());
    auto book = readAddressBook(dir.path());
    ASSERT_EQ(book->size(), 3u);
    EXPECT_EQ((*book)[2].name, "Robert");
    EXPECT_EQ((*book)[2].group, 2);
}

TEST_F(AddressBookListTest, RemoveTakesTheGivenRows) {
    AddressBookList list(dir.path(), settings);
    // Duplicate indexes and the out-of-range 9 are tolerated. Only rows 0 and 2 go, which leaves
    // alice.
    list.remove({2, 0, 2, 9});
    EXPECT_EQ(names(list), (std::vector<std::string>{"alice"}));
    EXPECT_TRUE(list.changed());
}

TEST_F(AddressBookListTest, SortFlipsPerColumnFlagAndComparesBytes) {
    AddressBookList list(dir.path(), settings);
    list.add({"\xed\x95\x9c", "han@example.org", "friend"});
    list.add({"Bob", "another.bob@example.org", "friend"});
    list.setChecked(1, true);  // alice
    // Names: byte order puts capitals first and the multi-byte name last;
    // the two "Bob" rows keep their order.
    EXPECT_TRUE(list.sortBy(AddressBookList::kName));
    EXPECT_EQ(names(list), (std::vector<std::string>{"Bob", "Bob", "Nameless", "alice", "\xed\x95\x9c"}));
    EXPECT_EQ(list.rows()[0].values.address, "bob@example.org");
    EXPECT_TRUE(list.rows()[3].checked) << "the check mark moves with its row";
    // A second sort on the same column flips to descending and returns false, putting the
    // multi-byte name first.
    EXPECT_FALSE(list.sortBy(AddressBookList::kName));
    EXPECT_EQ(list.rows()[0].values.name, "\xed\x95\x9c");
    // E-mail and Group share one flag: E-mail ascending, then Group descending.
    EXPECT_TRUE(list.sortBy(AddressBookList::kAddress));
    EXPECT_EQ(list.rows()[0].values.address, "");
    EXPECT_EQ(list.rows()[1].values.address, "alice@example.org");
    // kGroup uses the flag that kAddress just set to ascending, so it flips it and sorts
    // descending, which puts "work" first.
    EXPECT_FALSE(list.sortBy(AddressBookList::kGroup));
    EXPECT_EQ(list.rows()[0].values.group, "work");
    ASSERT_TRUE(list.changed()) << "the sorted order is saved";
}

TEST_F(AddressBookListTest, ChosenRecipientsOfCheckedRowsInRowOrder) {
    AddressBookList list(dir.path(), settings);
    list.add({"", "only@example.org", "friend"});
    // Every row except alice is checked. A row with no address yields its name alone, and a row
    // with no name yields its address alone.
    for (size_t i = 0; i < list.rows().size(); ++i) list.setChecked(i, i != 1);
    EXPECT_EQ(list.chosenRecipients(),
              (std::vector<std::string>{"Bob <bob@example.org>", "Nameless", "only@example.org"}));
}

}  // namespace
}  // namespace viv::composer
