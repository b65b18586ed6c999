/*
 * Creates and deletes a user mailbox as an index and data file pair in one folder, and reports
 * each refusal through the prompter. Both operations take the pair's lock before touching the
 * files, then sync the folder so the directory change lasts. Removal must first pass the mailbox
 * password and then a confirmation.
 */
#include "store/MailboxFolder.h"

#include <unistd.h>

#include <cerrno>

#include "platform/Files.h"
#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/PairLock.h"
#include "store/SyncFolder.h"

namespace viv::store {

std::string newMailbox(const std::string& folder, const std::string& name, MailboxPrompter& ui) {
    if (!isValidMailboxName(name)) {
        ui.show("This name cannot be used for a mailbox.", MessageIcon::Stop);
        return {};
    }
    std::string index = joinPath(folder, name + ".hdx");
    PairLock lock(index);
    MailboxFile box;
    // Either half of a pair already on disk makes the name taken, so a stray data file blocks it
    // too.
    if (fileExists(index) || fileExists(dataPathOf(index))) {
        ui.show("The name already exists.", MessageIcon::Stop);
        return {};
    }
    Status st = box.createPair(index, true);
    if (!st) {
        // A creation error that means the name is taken gets the same text as the check above; any
        // other error shows its own text.
        ui.show(isNameTaken(st.error()) ? "The name already exists." : st.error().text, MessageIcon::Stop);
        return {};
    }
    box.close();
    syncFolderOf(index);
    return index;
}

bool removeMailbox(const std::string& indexPath, const MailboxLock& lock, MailboxPrompter& ui) {
    if (!lock.unlock(ui))
        return false;
    if (!ui.ask("Are you sure to remove this mailbox permanently?", MessageIcon::Stop))
        return false;
    PairLock pair(indexPath);
    if (!pair.locked())
        return false;
    std::string index = indexPathOf(indexPath);
    std::string data = dataPathOf(indexPath);
    // A missing file counts as removed, so a pair with only one half left still deletes
    // successfully; the data file is unlinked even when the index unlink failed.
    bool ok = ::unlink(index.c_str()) == 0 || errno == ENOENT;
    ok = (::unlink(data.c_str()) == 0 || errno == ENOENT) && ok;
    ::unlink((index + ".new").c_str());
    ::unlink((data + ".new").c_str());
    syncFolderOf(index);
    return ok;
}

}  // namespace viv::store
