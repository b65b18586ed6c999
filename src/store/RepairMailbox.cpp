/*
 * Copies what can still be read from a damaged pair into a fresh pair under a new name. repairPair
 * holds the source pair's lock throughout, picks a free name, then walks every whole record and
 * appends those whose mail lies in the data file, committing once at the end. repairMailbox turns
 * the result into the messages the user sees.
 */
#include "store/RepairMailbox.h"

#include <cerrno>

#include "base/Strings.h"
#include "platform/Files.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/PairLock.h"

namespace viv::store {

Result<RepairResult> repairPair(const std::string& sourcePath, const std::string& targetFolder) {
    PairLock lock(sourcePath);
    if (!lock.locked())
        return makeError(kErrNoData, "cannot lock the mailbox", ErrorKind::LocalFile);
    MailboxFile source;
    Status st = source.openPairChecked(sourcePath);
    if (!st)
        return st.error();
    std::string stem = stemOf(indexPathOf(sourcePath));
    MailboxFile target;
    RepairResult result;
    // Tries "-Repaired" first, then "-Repaired(2)" up to "(9999)". A name is skipped when either
    // its index or its data file exists. A create that finds the name taken moves on to the next
    // name, while any other create error ends the repair.
    for (int i = 1; i <= 9999; ++i) {
        std::string name = i == 1 ? stem + "-Repaired.hdx" : format("%s-Repaired(%d).hdx", stem.c_str(), i);
        std::string path = joinPath(targetFolder, name);
        if (fileExists(path) || fileExists(dataPathOf(path)))
            continue;
        st = target.createPair(path, true);
        if (st) {
            result.repairedIndex = path;
            break;
        }
        if (!isNameTaken(st.error()))
            return st.error();
    }
    if (result.repairedIndex.empty())
        return makeError(kErrNoData, "no free name for the repaired mailbox", ErrorKind::LocalFile);
    PairLock targetLock(result.repairedIndex);
    // Walks wholeRecords, not the count, so records past a damaged count still come out; an
    // unreadable record or one whose data is out of range is skipped.
    for (int32_t n = 1; n <= source.wholeRecords(); ++n) {
        Result<MailRecord> r = source.readRecord(n);
        if (!r || !source.dataInRange(*r))
            continue;
        MailRecord copy = *r;
        st = target.appendMailFrom(source, copy);
        if (!st) {
            // A full target stops the copying, but what was already appended is still committed
            // below.
            if (isMailboxFull(st.error()))
                break;
            continue;
        }
        if (!copy.isDeleted())
            ++result.recovered;
    }
    st = target.commit();
    if (!st)
        return st.error();
    return result;
}

bool repairMailbox(const std::string& sourcePath, const std::string& targetFolder, MailboxPrompter& ui) {
    Result<RepairResult> r = repairPair(sourcePath, targetFolder);
    if (!r) {
        // Anything wrong with the source's contents is put as "not a mailbox";
        // a file that could not be read or written keeps its own text.
        ui.show(r.error().kind == ErrorKind::Malformed ? kNotAMailbox : r.error().text, MessageIcon::Stop);
        return false;
    }
    // A repair that recovered nothing shows no message but still returns true.
    if (r->recovered != 0)
        ui.show(format("%d mails are repaired.", r->recovered), MessageIcon::Information);
    return true;
}

}  // namespace viv::store
