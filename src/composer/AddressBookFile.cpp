/*
 * Reads and writes the fixed-layout address book through AddressBookFile, driven by three helpers
 * that each use one object for one operation. openBook or createBook takes the lock and a
 * descriptor. readEntry walks the slots with the next_ cursor, appendEntry writes the slot after
 * count_, and writeCount or commitBook makes the count durable. A new book stays in the temporary
 * file until commitBook renames it, and closeBook deletes an uncommitted one.
 */
#include "composer/AddressBookFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Strings.h"
#include "platform/Files.h"

namespace viv::composer {

namespace {

constexpr char kSignature[15] = "ADDRESSBOOK200";
constexpr char kOldSignature[15] = "ADDRESSBOOK100";

Error sysError(const std::string& what) {
    int e = errno;
    return makeError(e, what + ": " + std::strerror(e), ErrorKind::LocalFile);
}

// Little-endian whatever the host order: byte i holds bits 8i to 8i+7, so 300 (0x12C) is stored as
// 2C 01 00 00.
void putInt(char* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

int32_t getInt(const char* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return static_cast<int32_t>(u);
}

std::string field(const char* p, size_t len) {
    return std::string(p, ::strnlen(p, len));
}

// The 140-byte slot has the name at 0 (34 bytes and at least one NUL), the address at 35 (99 and
// NUL), a zero at 135 and the group at 136. The memset supplies every terminator and padding byte.
void encodeEntry(const AddressEntry& e, char* out) {
    std::memset(out, 0, AddressBookFile::kEntrySize);
    // A long name or address loses whole characters, never half of one.
    std::string_view name = cutAtCharacter(e.name, 34);
    std::string_view address = cutAtCharacter(e.address, 99);
    std::memcpy(out, name.data(), name.size());
    std::memcpy(out + 35, address.data(), address.size());
    putInt(out + 136, e.group);
}

}  // namespace

AddressBookFile::AddressBookFile(std::string folder) : folder_(std::move(folder)) {}
AddressBookFile::~AddressBookFile() {
    closeBook();
}

std::string AddressBookFile::path() const {
    return joinPath(folder_, "addressbook.dat");
}
std::string AddressBookFile::tempPath() const {
    return joinPath(folder_, "addressbook.tmp");
}

// The descriptor is closed before the temporary file is unlinked, and the lock is dropped only
// after that cleanup.
void AddressBookFile::closeBook() {
    fd_.reset();
    if (creating_)
        ::unlink(tempPath().c_str());
    creating_ = false;
    lock_.reset();
}

Status AddressBookFile::openFile(const std::string& p, bool truncate) {
    // O_NOFOLLOW makes the open fail on a symbolic link. The fstat check rejects anything but a
    // regular file and leaves fd_ unset.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
    fd_ = viv::openFile(p, flags, 0600);
    if (!fd_)
        return sysError("cannot open " + p);
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd_.reset();
        return makeError(EINVAL, "not a regular file: " + p, ErrorKind::LocalFile);
    }
    return Status::success();
}

Status AddressBookFile::openBook() {
    closeBook();
    lock_ = std::make_unique<FileLock>(path());
    Status st = openFile(path(), false);
    if (!st)
        return st;
    struct stat s;
    ::fstat(fd_.get(), &s);
    // openFile creates a missing book empty, so a new file and any header-less stub are cut to
    // zero length and given a fresh header with count 0.
    if (s.st_size < kHeaderSize) {
        count_ = 0;
        next_ = 0;
        if (::ftruncate(fd_.get(), 0) != 0)
            return sysError("cannot write " + path());
        return writeCount();
    }
    char header[kHeaderSize];
    if (!readAllAt(fd_.get(), header, sizeof header, 0))
        return sysError("cannot read " + path());
    int32_t stored = getInt(header + 15);
    if (std::memcmp(header, kOldSignature, 15) == 0)
        return convertOldLayout(stored);
    if (std::memcmp(header, kSignature, 15) != 0) {
        fd_.reset();
        return makeError(EINVAL, "not an address book", ErrorKind::Malformed);
    }
    // Only whole slots count. A 489-byte file (19 + 3 × 140 + 50) holds 3, so a stored count of 5
    // reads as 3 and a negative count as 0.
    int64_t whole = (s.st_size - kHeaderSize) / kEntrySize;
    count_ = stored < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(stored, whole));
    next_ = 0;
    return Status::success();
}

Status AddressBookFile::convertOldLayout(int32_t storedCount) {
    struct stat s;
    ::fstat(fd_.get(), &s);
    // An old slot is 135 bytes: the name in its first 35 bytes and the address in the next 100,
    // with no group. Each slot becomes group 0.
    int64_t whole = (s.st_size - kHeaderSize) / kOldEntrySize;
    int64_t n = storedCount < 0 ? 0 : std::min<int64_t>(storedCount, whole);
    std::string out(static_cast<size_t>(kHeaderSize + n * kEntrySize), '\0');
    std::memcpy(out.data(), kSignature, 15);
    putInt(out.data() + 15, static_cast<int32_t>(n));
    char old[kOldEntrySize];
    for (int64_t i = 0; i < n; ++i) {
        if (!readAllAt(fd_.get(), old, sizeof old, kHeaderSize + i * kOldEntrySize))
            break;
        AddressEntry e{field(old, 34), field(old + 35, 99), 0};
        encodeEntry(e, out.data() + kHeaderSize + i * kEntrySize);
    }
    fd_.reset();
    // writeFileAtomically would pick its own temporary name; the book's own
    // temporary file is used so that a leftover one is recognisable.
    UniqueFd tmp = viv::openFile(tempPath(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (!tmp)
        return sysError("cannot create " + tempPath());
    bool ok = writeAll(tmp.get(), out.data(), out.size()) && syncFile(tmp.get());
    // close runs even after a failed write, and its own failure also counts, because a write error
    // may show only at close.
    ok = tmp.close() && ok;
    if (!ok || std::rename(tempPath().c_str(), path().c_str()) != 0) {
        ::unlink(tempPath().c_str());
        return sysError("cannot convert " + path());
    }
    viv::syncFolder(folder_);
    Status st = openFile(path(), false);
    if (!st)
        return st;
    count_ = static_cast<int32_t>(n);
    next_ = 0;
    return Status::success();
}

Status AddressBookFile::createBook() {
    closeBook();
    lock_ = std::make_unique<FileLock>(path());
    // Truncating drops whatever an interrupted earlier create left. creating_ is set only after a
    // successful open, so closeBook deletes only a file this object made.
    Status st = openFile(tempPath(), true);
    if (!st)
        return st;
    creating_ = true;
    count_ = 0;
    next_ = 0;
    return writeCount();
}

// Uses a positioned read at the cursor's slot, so the file offset is never relied on; the cursor
// advances only after a successful read.
bool AddressBookFile::readEntry(AddressEntry& entry) {
    if (!fd_ || next_ >= count_)
        return false;
    char buf[kEntrySize];
    if (!readAllAt(fd_.get(), buf, sizeof buf, kHeaderSize + static_cast<int64_t>(next_) * kEntrySize))
        return false;
    ++next_;
    entry.name = field(buf, 35);
    entry.address = field(buf + 35, 100);
    entry.group = getInt(buf + 136);
    return true;
}

void AddressBookFile::seekToEnd() {
    next_ = count_;
}

Status AddressBookFile::appendEntry(const AddressEntry& entry) {
    if (!fd_)
        return makeError(EBADF, "address book not open", ErrorKind::LocalFile);
    if (count_ == INT32_MAX)
        return makeError(EFBIG, "address book full", ErrorKind::LocalFile);
    char buf[kEntrySize];
    encodeEntry(entry, buf);
    // The count on disk is not changed here. Until writeCount or commitBook runs, a reopen clamps
    // to the old header count and ignores the new slots.
    if (!writeAllAt(fd_.get(), buf, sizeof buf, kHeaderSize + static_cast<int64_t>(count_) * kEntrySize)) {
        return sysError("cannot write the address book");
    }
    ++count_;
    next_ = count_;
    return Status::success();
}

Status AddressBookFile::writeCount() {
    if (!fd_)
        return makeError(EBADF, "address book not open", ErrorKind::LocalFile);
    char header[kHeaderSize];
    std::memcpy(header, kSignature, 15);
    putInt(header + 15, count_);
    // Whatever lies past the counted entries (a partial tail) is cut.
    if (!writeAllAt(fd_.get(), header, sizeof header, 0) ||
        ::ftruncate(fd_.get(), kHeaderSize + static_cast<int64_t>(count_) * kEntrySize) != 0 ||
        !syncFile(fd_.get())) {
        return sysError("cannot write the address book");
    }
    return Status::success();
}

// writeCount syncs the temporary file before the rename, so the book is replaced only by fully
// written data. If the rename fails, creating_ stays set and closeBook removes the file.
Status AddressBookFile::commitBook() {
    if (!creating_)
        return makeError(EINVAL, "no new book", ErrorKind::LocalFile);
    Status st = writeCount();
    if (!st)
        return st;
    if (std::rename(tempPath().c_str(), path().c_str()) != 0) {
        return sysError("cannot replace " + path());
    }
    creating_ = false;
    viv::syncFolder(folder_);
    return Status::success();
}

Result<std::vector<AddressEntry>> readAddressBook(const std::string& folder) {
    AddressBookFile book(folder);
    Status st = book.openBook();
    if (!st)
        return st.error();
    std::vector<AddressEntry> out;
    AddressEntry e;
    while (book.readEntry(e)) out.push_back(e);
    return out;
}

Status saveAddressBook(const std::string& folder, const std::vector<AddressEntry>& entries) {
    AddressBookFile book(folder);
    Status st = book.createBook();
    // The loop stops at the first failed append. The book is then never committed, so the
    // destructor deletes the temporary file and the old book stays as it was.
    for (size_t i = 0; st && i < entries.size(); ++i) st = book.appendEntry(entries[i]);
    if (st)
        st = book.commitBook();
    return st;
}

Result<int> appendAddresses(const std::string& folder, const std::vector<AddressEntry>& entries) {
    AddressBookFile book(folder);
    Status st = book.openBook();
    if (!st)
        return st.error();
    book.seekToEnd();
    int added = 0;
    for (const AddressEntry& e : entries) {
        // The group is forced to 0. A failed append ends the loop, but writeCount still keeps the
        // entries already written.
        if (!book.appendEntry(AddressEntry{e.name, e.address, 0}))
            break;
        ++added;
    }
    st = book.writeCount();
    if (!st)
        return st.error();
    return added;
}

}  // namespace viv::composer
