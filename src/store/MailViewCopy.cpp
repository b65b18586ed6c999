/*
 * Takes the pair's lock, finishes any interrupted compaction, then reads one record and clears its
 * unread bit. It then checks the record's data range and copies the mail into a fresh temp file
 * whose suffix depends on isHtml. Every failure maps to one of three user texts.
 */
#include "store/MailViewCopy.h"

#include <unistd.h>

#include "platform/PrivateTemp.h"
#include "platform/UniqueFd.h"
#include "store/MailboxFile.h"
#include "store/PairLock.h"

namespace viv::store {

namespace {

Error failure(const char* text, ErrorKind kind = ErrorKind::LocalFile) {
    return makeError(0, text, kind);
}

}  // namespace

Result<MailViewCopy> copyMailForView(const std::string& indexPath, int32_t number) {
    PairLock lock(indexPath);
    if (!lock.locked())
        return failure("Failed to read mail list.");
    finishInterruptedCompaction(indexPath);
    MailboxFile box;
    // Numbers are 1-based and may not pass the clamped count, so whole records beyond the stored
    // count are refused.
    if (!box.openIndex(indexPath) || number < 1 || number > box.count())
        return failure("Failed to read mail list.");
    Result<MailRecord> record = box.readRecord(number);
    if (!record)
        return failure("Failed to read mail list.");
    MailViewCopy copy;
    if (record->status & MailRecord::kStatusUnread) {
        MailRecord read = *record;
        read.status = static_cast<uint8_t>(read.status & ~MailRecord::kStatusUnread);
        // A failed write or sync is ignored: the mail is still shown, and only wasUnread stays
        // false.
        if (box.writeRecord(number, read) && box.sync())
            copy.wasUnread = true;
    }
    if (!box.openData(false) || !box.dataInRange(*record))
        return failure("Failed to find mail data.", ErrorKind::Malformed);
    Result<TempFile> temp = createPrivateTempFile("AFX", record->isHtml ? ".htm" : ".eml");
    if (!temp)
        return failure("Failed to open temp file.");
    UniqueFd fd(temp->fd);
    Status st = box.copyMailTo(*record, fd.get());
    bool closed = fd.close();
    if (!st || !closed) {
        ::unlink(temp->path.c_str());
        // If st succeeded, only the close failed, and that is reported as a temp-file error.
        return failure(st ? "Failed to open temp file." : "Failed to find mail data.");
    }
    copy.path = temp->path;
    return copy;
}

}  // namespace viv::store
