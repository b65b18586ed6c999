/*
 * Appends mail files to mailbox pairs. Each public entry opens the file, builds or adjusts a
 * MailRecord and hands both to appendFd, which does the locked write. AppendEmlFile builds the
 * record from the file's own header, while AppendToOutbox and appendFileToMailbox take it from the
 * caller.
 */
#include "store/AppendEmlFile.h"

#include <unistd.h>

#include <ctime>

#include "base/Strings.h"
#include "platform/Files.h"
#include "store/BuildRecord.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/OpenMailFile.h"
#include "store/PairLock.h"

namespace viv::store {

namespace {

Status appendFd(const std::string& mailboxPath, MailRecord& record, int fd) {
    // The pair lock covers finishing an interrupted compaction, opening, appending and committing;
    // when it cannot be taken, nothing is touched.
    PairLock lock(mailboxPath);
    if (!lock.locked())
        return makeError(kErrNoData, "cannot lock the mailbox " + indexPathOf(mailboxPath),
                         ErrorKind::LocalFile);
    finishInterruptedCompaction(mailboxPath);
    MailboxFile box;
    Status st = box.openIndex(mailboxPath);
    if (!st)
        return st;
    st = box.openData(true);
    if (!st)
        return st;
    st = box.appendMailFromFd(fd, -1, record);
    if (!st)
        return st;
    return box.commit();
}

}  // namespace

Status appendFileToMailbox(const std::string& mailboxPath, MailRecord record, const std::string& path) {
    Result<UniqueFd> fd = openMailFile(path);
    if (!fd)
        return fd.error();
    return appendFd(mailboxPath, record, fd->get());
}

Status AppendEmlFile(const std::string& mailboxPath, const std::string& emlPath) {
    Result<UniqueFd> fd = openMailFile(emlPath);
    if (!fd)
        return fd.error();
    // readHeaderBlock reads with pread, so the descriptor's file offset is unchanged when the same
    // fd is then appended.
    Result<std::string> header = readHeaderBlock(fd->get());
    if (!header)
        return header.error();
    MailRecord record = buildRecordFromHeader(*header, std::time(nullptr));
    return appendFd(mailboxPath, record, fd->get());
}

int addEmlFiles(const std::string& mailboxPath, const std::vector<std::string>& paths) {
    int added = 0;
    for (const auto& path : paths) {
        // A file that fails to append is skipped and not counted.
        if (iendsWith(path, ".eml") && AppendEmlFile(mailboxPath, path))
            ++added;
    }
    return added;
}

Status AppendToOutbox(const std::string& folder, MailRecord record, const std::string& messagePath) {
    record.deleted = 0;
    record.isHtml = 0;
    record.status = 0;
    return appendFileToMailbox(joinPath(folder, std::string(kOutboxStem) + ".hdx"), record, messagePath);
}

}  // namespace viv::store
