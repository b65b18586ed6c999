/*
 * Reads and appends to a mailbox pair through positioned I/O on two descriptors. In memory it
 * keeps the clamped record count, the header's stored count, the whole records present and the
 * data file's end. Appends first write mail bytes past dataEnd_, then the record after count_, and
 * leave the header alone. commit syncs both files before it writes the new count. Reads check
 * record numbers against whole_ and data ranges against dataEnd_. An optional WritebackThread
 * flushes appended data early, and it is stopped before the data descriptor is closed or synced.
 */
#include "store/MailboxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Files.h"
#include "store/FaultPoint.h"
#include "store/MailboxPaths.h"
#include "store/WritebackThread.h"

namespace viv::store {

namespace {

// Occupies header bytes 4 to 15; together with the 4-byte count before it, this fills kHeaderSize.
constexpr char kMagic[12] = {'M', 'a', 'i', 'l', 'b', 'o', 'x', 'F', 'i', 'l', 'e', '\0'};
constexpr size_t kBlock = 64 * 1024;
// Records read or written at once: 60 KiB of index.
constexpr size_t kRecordBatch = 256;

Error sysError(const std::string& what) {
    // errno is saved first, so the string building below cannot change it before it is reported.
    int e = errno;
    return makeError(e, what + ": " + std::strerror(e), ErrorKind::LocalFile);
}

// Every write of a mailbox passes the fault point, so tests can end the process before any of them.
bool pwriteAll(int fd, const void* buf, size_t size, int64_t offset) {
    faultPoint();
    return writeAllAt(fd, buf, size, offset);
}

// Copies exactly `size` bytes from `in` (at *inOffset, or at its file
// position when inOffset is null) to `out` at outOffset, in blocks: in the
// kernel where it can, else through a buffer. Fails when the input ends early.
Status copyBytes(int in, int64_t* inOffset, int out, int64_t outOffset, int64_t size) {
    // Starts with copy_file_range and switches to the read/pwrite path once the kernel refuses
    // these descriptors; the switch lasts for the rest of this copy.
    bool kernelCopy = true;
    std::vector<char> buf;
    while (size > 0) {
        // Blocks are at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928, or in smaller
        // pieces when a call moves less.
        size_t want = size < static_cast<int64_t>(kBlock) ? static_cast<size_t>(size) : kBlock;
        faultPoint();
        ssize_t n = -1;
        if (kernelCopy) {
            // These are local copies: the caller's *inOffset and outOffset advance only below, by
            // the count actually moved.
            loff_t inPos = inOffset ? *inOffset : 0;
            loff_t outPos = outOffset;
            n = ::copy_file_range(in, inOffset ? &inPos : nullptr, out, &outPos, want, 0);
            // These errors mean the kernel cannot copy between these descriptors (for example
            // across file systems), so the same block is retried through the buffer.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return sysError("cannot copy the mail");
        } else {
            buf.resize(kBlock);
            // With no input offset, read consumes the file position, just as copy_file_range does
            // when given a null offset.
            n = inOffset ? ::pread(in, buf.data(), want, *inOffset) : ::read(in, buf.data(), want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return sysError("cannot read the mail");
            if (n > 0) {
                size_t done = 0;
                // pwrite may write less than asked. The loop finishes the block, and a zero-byte
                // write counts as an error, so the loop cannot spin.
                while (done < static_cast<size_t>(n)) {
                    ssize_t w = ::pwrite(out, buf.data() + done, static_cast<size_t>(n) - done,
                                         outOffset + static_cast<int64_t>(done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return sysError("cannot write the mail");
                    done += static_cast<size_t>(w);
                }
            }
        }
        // Zero bytes from either path means the input ended before `size` bytes were copied; the
        // bytes already written stay in `out`.
        if (n == 0)
            return makeError(kErrNoData, "the mail ended early", ErrorKind::LocalFile);
        if (inOffset)
            *inOffset += n;
        outOffset += n;
        size -= n;
    }
    return Status::success();
}

// Returns -1 with errno set when fstat fails, so callers can pass it straight to sysError.
int64_t fileSize(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

}  // namespace

MailboxFile::MailboxFile() = default;

MailboxFile::~MailboxFile() {
    close();
}

void MailboxFile::close() {
    indexFd_.reset();
    closeData();
}

void MailboxFile::closeData() {
    // The thread uses the descriptor: it ends before the descriptor closes.
    writeback_.reset();
    dataFd_.reset();
}

Status MailboxFile::openIndexFd(const std::string& path, bool create, bool checked) {
    // Closes whatever the object held, so every open starts with no descriptors and no writeback
    // thread.
    close();
    indexPath_ = indexPathOf(path);
    dataPath_ = dataPathOf(path);
    // O_NOFOLLOW makes a symbolic link as the last path component fail the open; mode 0600 applies
    // only when the file is created.
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    indexFd_ = openFile(indexPath_, flags, 0600);
    if (!indexFd_)
        return sysError("cannot open " + indexPath_);
    int64_t size = fileSize(indexFd_.get());
    if (size < 0)
        return sysError("cannot read " + indexPath_);
    struct stat st;
    // Directories, devices and pipes are refused as not a mailbox, before any byte is read or
    // written.
    if (::fstat(indexFd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return makeError(kErrNotMailbox, kNotAMailbox, ErrorKind::Malformed);
    }
    // A short file is either refused (checked opens) or reset to an empty mailbox: truncated to 0
    // bytes and given a header with count 0.
    if (size < kHeaderSize) {
        if (checked) {
            close();
            return makeError(kErrNotMailbox, kNotAMailbox, ErrorKind::Malformed);
        }
        count_ = 0;
        stored_ = 0;
        whole_ = 0;
        if (::ftruncate(indexFd_.get(), 0) != 0)
            return sysError("cannot write " + indexPath_);
        Status st2 = writeHeader();
        if (!st2)
            close();
        return st2;
    }
    uint8_t header[kHeaderSize];
    if (!readAllAt(indexFd_.get(), header, sizeof header, 0)) {
        Error e = sysError("cannot read " + indexPath_);
        close();
        return e;
    }
    // The count in bytes 0 to 3 is not checked; only the magic in bytes 4 to 15 decides whether
    // the file is a mailbox.
    if (std::memcmp(header + 4, kMagic, sizeof kMagic) != 0) {
        close();
        return makeError(kErrNotMailbox, kNotAMailbox, ErrorKind::Malformed);
    }
    int32_t stored =
        static_cast<int32_t>(static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                             static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24);
    // A partial trailing record is ignored: a file of 16 + 300 * 240 + 100 bytes gives whole =
    // 300.
    int64_t whole = (size - kHeaderSize) / static_cast<int64_t>(MailRecord::kSize);
    // Saturates, so record numbers fit in int32 even for an index too long to address.
    whole_ = whole > INT32_MAX ? INT32_MAX : static_cast<int32_t>(whole);
    stored_ = stored;
    // A negative count becomes 0 and one above whole_ becomes whole_: stored 500 with 300 whole
    // records gives count 300, while stored_ keeps 500.
    count_ = stored < 0 ? 0 : (stored > whole_ ? whole_ : stored);
    return Status::success();
}

Status MailboxFile::openIndex(const std::string& path) {
    // Opens in creating, unchecked mode: a missing or short index becomes an empty mailbox.
    return openIndexFd(path, true, false);
}

// Uses the data path set by the last openIndexFd or createFiles.
Status MailboxFile::openData(bool create) {
    closeData();
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    dataFd_ = openFile(dataPath_, flags, 0600);
    if (!dataFd_)
        return sysError("cannot open " + dataPath_);
    struct stat st;
    if (::fstat(dataFd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        dataFd_.reset();
        return makeError(kErrNoData, "not a regular file: " + dataPath_, ErrorKind::LocalFile);
    }
    // The file's size becomes the place for the next mail, the limit for dataInRange and the start
    // of pending writeback.
    dataEnd_ = st.st_size;
    writebackFrom_ = dataEnd_;
    return Status::success();
}

Status MailboxFile::openPairChecked(const std::string& path) {
    Status st = openIndexFd(path, false, true);
    if (!st)
        return st;
    st = openData(false);
    // A data file that is missing or not regular closes the index too, so this call never leaves
    // the object half open.
    if (!st)
        close();
    return st;
}

Status MailboxFile::createPair(const std::string& path, bool exclusive) {
    return createFiles(indexPathOf(path), dataPathOf(path), exclusive);
}

Status MailboxFile::createFiles(const std::string& indexPath, const std::string& dataPath, bool exclusive) {
    close();
    indexPath_ = indexPath;
    dataPath_ = dataPath;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    faultPoint();
    indexFd_ = openFile(indexPath_, flags, 0600);
    if (!indexFd_)
        return sysError("cannot create " + indexPath_);
    dataFd_ = openFile(dataPath_, flags, 0600);
    if (!dataFd_) {
        Error e = sysError("cannot create " + dataPath_);
        close();
        // Only an exclusive create knows the index is its own, so only then is the new index
        // removed; a truncating create leaves it in place.
        if (exclusive)
            ::unlink(indexPath_.c_str());
        return e;
    }
    count_ = 0;
    stored_ = 0;
    whole_ = 0;
    dataEnd_ = 0;
    writebackFrom_ = 0;
    // The header is written with count 0; nothing is synced here.
    return writeHeader();
}

Result<MailRecord> MailboxFile::readRecord(int32_t n) const {
    // Bounds use whole_, not count_, so whole records past the stored count can still be read, and
    // writeRecord can still write them.
    if (!indexFd_ || n < 1 || n > whole_)
        return makeError(kErrBadRecord, "no such record", ErrorKind::Malformed);
    uint8_t buf[MailRecord::kSize];
    // Record n starts at 16 + (n - 1) * 240, so record 3 starts at byte 496.
    int64_t at = kHeaderSize + static_cast<int64_t>(n - 1) * MailRecord::kSize;
    if (!readAllAt(indexFd_.get(), buf, sizeof buf, at))
        return sysError("cannot read " + indexPath_);
    return MailRecord::decode(buf);
}

Status MailboxFile::readRecords(int32_t first, std::span<MailRecord> out) const {
    if (out.empty())
        return Status::success();
    // The range is checked in 64 bits, so first plus the span size cannot overflow int32.
    if (!indexFd_ || first < 1 || static_cast<int64_t>(first) - 1 + static_cast<int64_t>(out.size()) > whole_)
        return makeError(kErrBadRecord, "no such record", ErrorKind::Malformed);
    // The buffer holds one batch of at most 256 records: a request for 600 records reads 256, 256
    // and then 88.
    std::vector<uint8_t> buf(std::min(out.size(), kRecordBatch) * MailRecord::kSize);
    int64_t at = kHeaderSize + static_cast<int64_t>(first - 1) * MailRecord::kSize;
    for (size_t done = 0; done < out.size();) {
        size_t n = std::min(out.size() - done, kRecordBatch);
        if (!readAllAt(indexFd_.get(), buf.data(), n * MailRecord::kSize, at))
            return sysError("cannot read " + indexPath_);
        for (size_t i = 0; i < n; ++i) out[done + i] = MailRecord::decode(buf.data() + i * MailRecord::kSize);
        done += n;
        at += static_cast<int64_t>(n * MailRecord::kSize);
    }
    return Status::success();
}

Status MailboxFile::writeRecord(int32_t n, const MailRecord& record) {
    if (!indexFd_ || n < 1 || n > whole_)
        return makeError(kErrBadRecord, "no such record", ErrorKind::Malformed);
    auto bytes = record.encode();
    int64_t at = kHeaderSize + static_cast<int64_t>(n - 1) * MailRecord::kSize;
    if (!pwriteAll(indexFd_.get(), bytes.data(), bytes.size(), at))
        return sysError("cannot write " + indexPath_);
    return Status::success();
}

bool MailboxFile::dataInRange(const MailRecord& record) const {
    if (!dataFd_ || record.dataOffset < 0 || record.dataSize < 0)
        return false;
    // The sum is taken in 64 bits, so offset 2147483000 plus size 1000 does not wrap; it is
    // compared with the data end this object last recorded.
    return static_cast<int64_t>(record.dataOffset) + record.dataSize <= dataEnd_;
}

Status MailboxFile::appendRecord(MailRecord& record) {
    // Record numbers are int32, so once count_ is INT32_MAX no further number exists.
    if (count_ == INT32_MAX)
        return makeError(kErrMailboxFull, "The mailbox cannot hold more mails.", ErrorKind::LocalFile);
    record.number = count_ + 1;
    auto bytes = record.encode();
    // The slot after count_ is overwritten, even when the file already holds a whole record there.
    int64_t at = kHeaderSize + static_cast<int64_t>(count_) * MailRecord::kSize;
    if (!pwriteAll(indexFd_.get(), bytes.data(), bytes.size(), at))
        return sysError("cannot write " + indexPath_);
    ++count_;
    // whole_ grows with the file, so the new record can be read back before the header changes.
    if (count_ > whole_)
        whole_ = count_;
    return Status::success();
}

Status MailboxFile::appendMailFromFd(int from, int64_t size, MailRecord& record) {
    if (!indexFd_ || !dataFd_)
        return makeError(kErrNoData, "mailbox not open", ErrorKind::LocalFile);
    if (size < 0) {
        // The rest of a regular file: its length now is what is copied.
        struct stat st;
        off_t pos = ::lseek(from, 0, SEEK_CUR);
        if (::fstat(from, &st) != 0 || pos < 0)
            return sysError("cannot read the mail");
        size = st.st_size - pos;
    }
    // The check subtracts instead of adding, so it cannot overflow: with dataEnd_ at 2147000000,
    // at most 483647 more bytes fit.
    if (size > kMaxDataEnd - dataEnd_) {
        return makeError(kErrMailboxFull, "The mailbox is full: a mailbox cannot grow past 2 GB.",
                         ErrorKind::LocalFile);
    }
    int64_t start = dataEnd_;
    Status st = copyBytes(from, nullptr, dataFd_.get(), start, size);
    if (!st)
        return st;
    // dataEnd_ moves only after the whole copy succeeds, so bytes from a failed copy lie past the
    // known end and the next append overwrites them.
    dataEnd_ = start + size;
    record.dataOffset = static_cast<int32_t>(start);
    record.dataSize = static_cast<int32_t>(size);
    return appendRecord(record);
}

Status MailboxFile::appendMailBytes(std::string_view bytes, MailRecord& record) {
    if (!indexFd_ || !dataFd_)
        return makeError(kErrNoData, "mailbox not open", ErrorKind::LocalFile);
    if (static_cast<int64_t>(bytes.size()) > kMaxDataEnd - dataEnd_) {
        return makeError(kErrMailboxFull, "The mailbox is full: a mailbox cannot grow past 2 GB.",
                         ErrorKind::LocalFile);
    }
    // Data is written first and the record after it, so a record written here always points at
    // bytes already written.
    if (!pwriteAll(dataFd_.get(), bytes.data(), bytes.size(), dataEnd_))
        return sysError("cannot write " + dataPath_);
    record.dataOffset = static_cast<int32_t>(dataEnd_);
    record.dataSize = static_cast<int32_t>(bytes.size());
    dataEnd_ += static_cast<int64_t>(bytes.size());
    return appendRecord(record);
}

Status MailboxFile::copyMailTo(const MailRecord& record, int fd) const {
    if (!dataInRange(record))
        return makeError(kErrBadRecord, "Failed to find mail data.", ErrorKind::Malformed);
    // Reads at the record's offset but writes with write, so the bytes land at fd's current
    // position and advance it.
    std::vector<char> buf(kBlock);
    int64_t at = record.dataOffset;
    int64_t left = record.dataSize;
    while (left > 0) {
        size_t want = left < static_cast<int64_t>(kBlock) ? static_cast<size_t>(left) : kBlock;
        // A short or failed read of the data file is reported as missing mail data rather than as
        // an errno.
        if (!readAllAt(dataFd_.get(), buf.data(), want, at))
            return makeError(kErrNoData, "Failed to find mail data.", ErrorKind::LocalFile);
        faultPoint();
        size_t off = 0;
        while (off < want) {
            ssize_t n = ::write(fd, buf.data() + off, want - off);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return sysError("cannot write the mail");
            off += static_cast<size_t>(n);
        }
        at += static_cast<int64_t>(want);
        left -= static_cast<int64_t>(want);
    }
    return Status::success();
}

Status MailboxFile::appendMailFrom(const MailboxFile& source, MailRecord& record) {
    if (!source.dataInRange(record))
        return makeError(kErrBadRecord, "Failed to find mail data.", ErrorKind::Malformed);
    if (!indexFd_ || !dataFd_)
        return makeError(kErrNoData, "mailbox not open", ErrorKind::LocalFile);
    if (record.dataSize > kMaxDataEnd - dataEnd_) {
        return makeError(kErrMailboxFull, "The mailbox is full: a mailbox cannot grow past 2 GB.",
                         ErrorKind::LocalFile);
    }
    int64_t from = record.dataOffset;
    // The source is read at a local offset, so its file position is left alone.
    Status st = copyBytes(source.dataFd_.get(), &from, dataFd_.get(), dataEnd_, record.dataSize);
    if (!st)
        return st;
    // Only the offset is rewritten; dataSize and the other fields keep the source's values, and
    // appendRecord assigns the number.
    record.dataOffset = static_cast<int32_t>(dataEnd_);
    dataEnd_ += record.dataSize;
    return appendRecord(record);
}

Status MailboxFile::appendMailsFrom(const MailboxFile& source, std::span<MailRecord> records) {
    if (!indexFd_ || !dataFd_)
        return makeError(kErrNoData, "mailbox not open", ErrorKind::LocalFile);
    // A piece of `source` copied in one go: mails that lay next to each other
    // there stay next to each other here.
    struct Run {
        int64_t from;
        int64_t to;
        int64_t bytes;
    };
    std::vector<Run> runs;
    std::vector<uint8_t> encoded;
    size_t next = 0;
    while (next < records.size()) {
        // Plans up to a batch of records, checked as appendMailFrom checks
        // each, then copies their runs and writes their records in one write.
        size_t begin = next;
        // end is where the next planned mail will lie in this data file; dataEnd_ itself moves
        // only as runs are copied.
        int64_t end = dataEnd_;
        Status refused = Status::success();
        runs.clear();
        encoded.clear();
        for (; next < records.size() && next - begin < kRecordBatch; ++next) {
            MailRecord& r = records[next];
            if (!source.dataInRange(r)) {
                refused = makeError(kErrBadRecord, "Failed to find mail data.", ErrorKind::Malformed);
                break;
            }
            if (r.dataSize > kMaxDataEnd - end) {
                refused = makeError(kErrMailboxFull, "The mailbox is full: a mailbox cannot grow past 2 GB.",
                                    ErrorKind::LocalFile);
                break;
            }
            // Counted in 64 bits: the batch stops at the record that would need a number past
            // INT32_MAX, the same limit appendRecord enforces.
            if (static_cast<int64_t>(count_) + static_cast<int64_t>(next - begin) >= INT32_MAX) {
                refused =
                    makeError(kErrMailboxFull, "The mailbox cannot hold more mails.", ErrorKind::LocalFile);
                break;
            }
            // Merges a mail into the current run only when it starts where that run ends in the
            // source. Because end also advances by each size, the destination stays contiguous
            // too. For example, mails at 0 (100 bytes) and at 100 (50 bytes) form one 150-byte
            // run.
            if (!runs.empty() && runs.back().from + runs.back().bytes == r.dataOffset)
                runs.back().bytes += r.dataSize;
            else
                runs.push_back(Run{r.dataOffset, end, r.dataSize});
            // The caller's records are rewritten in place with their new offset and number before
            // any byte is copied.
            r.dataOffset = static_cast<int32_t>(end);
            r.number = count_ + static_cast<int32_t>(next - begin) + 1;
            end += r.dataSize;
            auto bytes = r.encode();
            encoded.insert(encoded.end(), bytes.begin(), bytes.end());
        }
        // Runs are copied in order and dataEnd_ follows each one, so after a failure dataEnd_ sits
        // after the last complete run.
        for (const Run& run : runs) {
            int64_t from = run.from;
            Status st = copyBytes(source.dataFd_.get(), &from, dataFd_.get(), run.to, run.bytes);
            if (!st)
                return st;
            dataEnd_ = run.to + run.bytes;
        }
        // All planned records of the batch go out in one write at count_. A refusal ends the plan,
        // so the records before the refused one are still copied and written before the error
        // returns.
        if (!encoded.empty()) {
            int64_t at = kHeaderSize + static_cast<int64_t>(count_) * MailRecord::kSize;
            if (!pwriteAll(indexFd_.get(), encoded.data(), encoded.size(), at))
                return sysError("cannot write " + indexPath_);
            count_ += static_cast<int32_t>(next - begin);
            if (count_ > whole_)
                whole_ = count_;
        }
        if (!refused)
            return refused;
    }
    return Status::success();
}

void MailboxFile::startDataWriteback(int64_t minBytes) {
    // Small amounts wait: writeback starts only once minBytes have been appended since the last
    // start or open.
    if (!dataFd_ || dataEnd_ - writebackFrom_ < minBytes)
        return;
    if (!writeback_)
        writeback_ = std::make_unique<WritebackThread>(dataFd_.get());
    writeback_->writeUpTo(dataEnd_);
    writebackFrom_ = dataEnd_;
}

Result<bool> MailboxFile::mailEquals(const MailRecord& record, int fd) const {
    if (!dataInRange(record))
        return makeError(kErrBadRecord, "Failed to find mail data.", ErrorKind::Malformed);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return sysError("cannot read the mail");
    // A size mismatch answers false without reading. fd is compared from its offset 0, whatever
    // its current position.
    if (st.st_size != record.dataSize)
        return false;
    std::vector<char> ours(kBlock), theirs(kBlock);
    int64_t at = 0;
    while (at < record.dataSize) {
        int64_t left = record.dataSize - at;
        size_t want = left < static_cast<int64_t>(kBlock) ? static_cast<size_t>(left) : kBlock;
        if (!readAllAt(dataFd_.get(), ours.data(), want, record.dataOffset + at))
            return makeError(kErrNoData, "Failed to find mail data.", ErrorKind::LocalFile);
        // A short read of fd counts as a difference, while a failed read of the data file is an
        // error.
        if (!readAllAt(fd, theirs.data(), want, at))
            return false;
        if (std::memcmp(ours.data(), theirs.data(), want) != 0)
            return false;
        at += static_cast<int64_t>(want);
    }
    return true;
}

Result<std::string> MailboxFile::readMail(const MailRecord& record, size_t maxBytes) const {
    if (!dataInRange(record))
        return makeError(kErrBadRecord, "Failed to find mail data.", ErrorKind::Malformed);
    // The size is checked before allocating, so a size read from the file cannot make this
    // allocate more than maxBytes.
    if (static_cast<uint64_t>(record.dataSize) > maxBytes)
        return makeError(kErrBadRecord, "mail too large", ErrorKind::LocalFile);
    std::string out(static_cast<size_t>(record.dataSize), '\0');
    if (!readAllAt(dataFd_.get(), out.data(), out.size(), record.dataOffset)) {
        return makeError(kErrNoData, "Failed to find mail data.", ErrorKind::LocalFile);
    }
    return out;
}

Status MailboxFile::writeHeader() {
    if (!indexFd_)
        return makeError(kErrNoData, "mailbox not open", ErrorKind::LocalFile);
    uint8_t header[kHeaderSize];
    // Stores the clamped count_, little-endian like the records, so after each header write
    // stored_ equals count_.
    uint32_t c = static_cast<uint32_t>(count_);
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(c >> (8 * i));
    std::memcpy(header + 4, kMagic, sizeof kMagic);
    if (!pwriteAll(indexFd_.get(), header, sizeof header, 0))
        return sysError("cannot write " + indexPath_);
    stored_ = count_;
    return Status::success();
}

Status MailboxFile::sync() {
    // fdatasync waits for every byte anyway; the head start is over.
    writeback_.reset();
    faultPoint();
    // The data file is synced before the index, so once the index is on disk the mails its records
    // point at are too.
    if (dataFd_.valid() && ::fdatasync(dataFd_.get()) != 0)
        return sysError("cannot sync " + dataPath_);
    if (indexFd_.valid() && ::fdatasync(indexFd_.get()) != 0)
        return sysError("cannot sync " + indexPath_);
    return Status::success();
}

Status MailboxFile::commit() {
    Status st = sync();
    if (!st)
        return st;
    st = writeHeader();
    if (!st)
        return st;
    faultPoint();
    // This second sync makes the new count durable; the mails it covers were already synced by the
    // sync() call above.
    if (::fdatasync(indexFd_.get()) != 0)
        return sysError("cannot sync " + indexPath_);
    return Status::success();
}

}  // namespace viv::store
