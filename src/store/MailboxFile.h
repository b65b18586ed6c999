#pragma once
// An open mailbox pair: the index file (16-byte header, then 240-byte
// records) and the data file (the raw mails one after the other).
//
// Nothing read from the files is trusted: the stored count is clamped to the
// whole records the index holds, and a record's offset and size are checked
// against the data file before any read. Callers that change a pair hold its
// PairLock for the whole operation.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "platform/UniqueFd.h"
#include "store/MailRecord.h"

namespace viv::store {

class WritebackThread;

enum MailboxErrorCode {
    kErrNotMailbox = 7001,   // the index does not carry the magic
    kErrMailboxFull = 7002,  // an append would pass the 32-bit offset limit
    kErrBadRecord = 7003,    // a record's number, offset or size is out of range
    kErrNoData = 7004,       // the data file is not open or cannot be read
    kErrDamaged = 7005,      // the pair contradicts itself: writing to it would make it worse
};

// Every mailbox error is LocalFile (the files could not be read or written,
// or cannot grow) or Malformed (their contents contradict themselves). Within
// LocalFile the code is an errno value or one of the codes above, so these
// look at the kind before they read the code.
inline bool isMailboxFull(const Error& e) {
    return e.kind == ErrorKind::LocalFile && e.code == kErrMailboxFull;
}
// An exclusive create found the file already there.
inline bool isNameTaken(const Error& e) {
    return e.kind == ErrorKind::LocalFile && e.code == EEXIST;
}

class MailboxFile {
  public:
    static constexpr int64_t kHeaderSize = 16;
    static constexpr int64_t kMaxDataEnd = INT32_MAX;  // offsets and sizes are signed 32-bit

    MailboxFile();
    ~MailboxFile();
    MailboxFile(const MailboxFile&) = delete;
    MailboxFile& operator=(const MailboxFile&) = delete;

    // Opens (creating when missing, never truncating) the index of the pair
    // named by `path` (either of its two paths). A file of fewer than 16 bytes
    // gets a fresh header; a longer one must carry the magic, else the error
    // kErrNotMailbox with "This is not an Vivorizud mailbox!" and nothing is
    // written.
    Status openIndex(const std::string& path);
    // Opens the data file of the pair opened by openIndex (created when
    // missing when `create`, never truncated).
    Status openData(bool create);
    // Opens both files of an existing pair; an index shorter than 16 bytes or
    // without the magic fails (kErrNotMailbox), a missing data file fails.
    Status openPairChecked(const std::string& path);
    // Creates both files with an empty header. exclusive: fails when either
    // file exists (never truncates); otherwise existing files are truncated.
    Status createPair(const std::string& path, bool exclusive);
    // The same with the two file names given (the ".new" files of a compaction).
    Status createFiles(const std::string& indexPath, const std::string& dataPath, bool exclusive);

    const std::string& indexPath() const { return indexPath_; }
    const std::string& dataPath() const { return dataPath_; }
    // Records to use: the stored count clamped to [0, wholeRecords()].
    int32_t count() const { return count_; }
    // The count as the header stores it, before any clamping (may be negative).
    int32_t storedCount() const { return stored_; }
    // Whole 240-byte records the index file holds, whatever the count says.
    int32_t wholeRecords() const { return whole_; }
    // Current length of the data file as this object knows it.
    int64_t dataEnd() const { return dataEnd_; }

    // Record n (1-based) of the file's whole records.
    Result<MailRecord> readRecord(int32_t n) const;
    // Records first .. first + out.size() - 1 of the file's whole records,
    // read at once (a mailbox holds tens of thousands of them).
    Status readRecords(int32_t first, std::span<MailRecord> out) const;
    Status writeRecord(int32_t n, const MailRecord& record);
    // Whether the record's mail lies inside the data file.
    bool dataInRange(const MailRecord& record) const;

    // Appends the mail to the data file, then its record after the last
    // counted one (number = count + 1); the header is left to writeHeader so
    // that a batch commits at once. `from` is read from its current offset:
    // `size` bytes, or to its end when size < 0. Refuses (kErrMailboxFull,
    // nothing written) when the data would pass the 32-bit offset limit.
    Status appendMailFromFd(int from, int64_t size, MailRecord& record);
    Status appendMailBytes(std::string_view bytes, MailRecord& record);
    // Appends the checked mail of `record` in `source` (block copy, no whole
    // mail in memory).
    Status appendMailFrom(const MailboxFile& source, MailRecord& record);
    // appendMailFrom for each record in turn, with the mails that lie next to
    // each other in `source` copied in one piece and the records written at
    // once. On failure the records before the failing one may be appended.
    Status appendMailsFrom(const MailboxFile& source, std::span<MailRecord> records);
    // Starts writing the data appended since the last call to disk, from a
    // second thread, once at least minBytes are pending: the copying goes on
    // meanwhile and the sync at the end finds most of it written. sync() and
    // close() end that thread.
    void startDataWriteback(int64_t minBytes);
    // Copies the record's mail to `fd` in blocks.
    Status copyMailTo(const MailRecord& record, int fd) const;
    // Whether the record's mail is byte for byte the rest of `fd` from its
    // offset 0, compared in blocks.
    Result<bool> mailEquals(const MailRecord& record, int fd) const;
    // The record's mail, when it is at most maxBytes long.
    Result<std::string> readMail(const MailRecord& record, size_t maxBytes) const;

    // Writes count and magic at offset 0.
    Status writeHeader();
    // fdatasync of the data file, then of the index.
    Status sync();
    // Makes the appended mails part of the mailbox: data and records are
    // synced first, then the count is written and synced, so a crash at any
    // point leaves either the old or the new count over complete mails.
    Status commit();
    void close();

  private:
    Status openIndexFd(const std::string& path, bool create, bool checked);
    Status appendRecord(MailRecord& record);
    void closeData();

    std::string indexPath_;
    std::string dataPath_;
    UniqueFd indexFd_;
    UniqueFd dataFd_;
    int32_t count_ = 0;
    int32_t stored_ = 0;
    int32_t whole_ = 0;
    int64_t dataEnd_ = 0;
    int64_t writebackFrom_ = 0;
    std::unique_ptr<WritebackThread> writeback_;
};

}  // namespace viv::store
