#pragma once
// The address book "addressbook.dat": a 19-byte header (signature
// "ADDRESSBOOK200" and NUL, then a 32-bit little-endian count) and 140-byte
// entries (name 35, address 100, a zero byte, a 32-bit group index). The
// older layout "ADDRESSBOOK100" has 135-byte entries without a group and is
// converted on opening.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "platform/FileLock.h"
#include "platform/UniqueFd.h"

namespace viv::composer {

struct AddressEntry {
    std::string name;     // at most 34 bytes when stored
    std::string address;  // at most 99 bytes when stored
    int32_t group = 0;
};

class AddressBookFile {
  public:
    static constexpr int64_t kHeaderSize = 19;
    static constexpr int64_t kEntrySize = 140;
    static constexpr int64_t kOldEntrySize = 135;

    explicit AddressBookFile(std::string folder);
    ~AddressBookFile();
    AddressBookFile(const AddressBookFile&) = delete;
    AddressBookFile& operator=(const AddressBookFile&) = delete;

    std::string path() const;
    std::string tempPath() const;

    // Opens the book (created when missing, never truncated) under its lock,
    // positioned at the first entry. A file shorter than 19 bytes becomes an
    // empty book; "ADDRESSBOOK100" is converted through "addressbook.tmp"
    // (synced, then renamed over the book); any other signature fails. The
    // count is clamped to the whole entries the file holds.
    Status openBook();
    // Starts a new book in "addressbook.tmp" (truncated, empty header); the
    // entries appended go there and commitBook() puts it in place.
    Status createBook();
    // The next entry, texts cut at their NUL; false at the end of the counted
    // entries or on a read error.
    bool readEntry(AddressEntry& entry);
    // Writes the entry at 19 + 140 x count (so a partial tail is overwritten)
    // and adds one to the count in memory.
    Status appendEntry(const AddressEntry& entry);
    void seekToEnd();
    // Writes the count at offset 15, cuts the file after the counted entries
    // and syncs.
    Status writeCount();
    // After createBook: writes the count, syncs and renames the temporary
    // file over the book.
    Status commitBook();
    void closeBook();

    int32_t count() const { return count_; }

  private:
    Status openFile(const std::string& path, bool truncate);
    Status convertOldLayout(int32_t storedCount);

    std::string folder_;
    std::unique_ptr<FileLock> lock_;
    UniqueFd fd_;
    bool creating_ = false;
    int32_t count_ = 0;
    int32_t next_ = 0;
};

// The whole book (empty when it cannot be opened or has another signature).
Result<std::vector<AddressEntry>> readAddressBook(const std::string& folder);
// Replaces the book with these entries (texts cut to 34 and 99 bytes).
Status saveAddressBook(const std::string& folder, const std::vector<AddressEntry>& entries);
// Appends entries with group 0; returns how many were added.
Result<int> appendAddresses(const std::string& folder, const std::vector<AddressEntry>& entries);

}  // namespace viv::composer
