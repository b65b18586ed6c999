/*
 * Exports chosen records of a pair as separate .eml files without ever overwriting one.
 * emlFileNameFor turns a subject into a file name, and createFree finds the first free variant of
 * it and creates it exclusively. saveMailsAsEml, under the pair's lock, reads each record, copies
 * its mail into the new file and collects only the paths that were written whole.
 */
#include "store/SaveAsEml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/Strings.h"
#include "platform/Files.h"
#include "store/MailboxFile.h"
#include "store/PairLock.h"

namespace viv::store {

std::string emlFileNameFor(const std::string& subject) {
    std::string name;
    for (char c : subject) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || c == '?' || c == '|' || c == '"' || u < 0x20 || u == 0x7F) {
            name.push_back(' ');
        } else if (c == ':') {
            name.push_back('_');
        } else if (c == '*') {
            continue;
        } else if (c == '<') {
            name.push_back('{');
        } else if (c == '>') {
            name.push_back('}');
        } else {
            name.push_back(c);
        }
    }
    // Catches names that are empty or only whitespace: a subject of "***" or "//" gives "mail",
    // while "Re: a/b*?" gives "Re_ a b ".
    if (trimView(name).empty())
        return "mail";
    return name;
}

namespace {

// Creates the first free name; empty when all 10000 are taken or creating
// fails for another reason (errno tells which).
UniqueFd createFree(const std::string& folder, const std::string& name, std::string& path) {
    for (int i = 0; i <= 9999; ++i) {
        path = i == 0 ? joinPath(folder, name + ".eml")
                      : joinPath(folder, format("%s(%d).eml", name.c_str(), i));
        UniqueFd fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // O_EXCL turns an existing file into a collision rather than a target. Only EEXIST moves
        // on to the next number; any other failure returns at once with errno kept for the caller.
        if (fd || errno != EEXIST)
            return fd;
    }
    // Set so that the caller can tell "every name is taken" apart from other failures.
    errno = EEXIST;
    return UniqueFd();
}

}  // namespace

std::vector<std::string> saveMailsAsEml(const std::string& indexPath, const std::vector<int>& numbers,
                                        const std::string& folder, MailboxPrompter& ui) {
    std::vector<std::string> written;
    PairLock lock(indexPath);
    finishInterruptedCompaction(indexPath);
    MailboxFile box;
    if (!lock.locked() || !box.openIndex(indexPath)) {
        ui.show("Failed to read mail list.", MessageIcon::Stop);
        return written;
    }
    // A data file that cannot be opened does not stop the loop: each record then gets "Failed to
    // find mail data."
    bool haveData = box.openData(false).ok();
    for (int n : numbers) {
        // Numbers outside 1..count are treated as an unreadable record.
        Result<MailRecord> r =
            n >= 1 && n <= box.count()
                ? box.readRecord(n)
                : Result<MailRecord>(makeError(kErrBadRecord, "no such record", ErrorKind::Malformed));
        if (!r) {
            ui.show("Failed to read mail list.", MessageIcon::Stop);
            continue;
        }
        if (!haveData || !box.dataInRange(*r)) {
            ui.show("Failed to find mail data.", MessageIcon::Stop);
            continue;
        }
        std::string path;
        UniqueFd fd = createFree(folder, emlFileNameFor(r->subjectString()), path);
        if (!fd) {
            // Relies on errno as createFree left it.
            if (errno == EEXIST) {
                ui.show(format("Could not save the file %s.eml.", r->subjectString().c_str()),
                        MessageIcon::Stop);
            } else {
                ui.show("Failed to open temp file.", MessageIcon::Stop);
            }
            continue;
        }
        Status st = box.copyMailTo(*r, fd.get());
        bool closed = fd.close();
        // A partial file is removed. A failed copy reports missing data; a failed close alone
        // reports the temp file.
        if (!st || !closed) {
            ::unlink(path.c_str());
            ui.show(st ? "Failed to open temp file." : "Failed to find mail data.", MessageIcon::Stop);
            continue;
        }
        written.push_back(path);
    }
    return written;
}

std::vector<std::string> saveSelectedAsEml(const std::string& indexPath, const std::vector<int>& numbers,
                                           const std::string& folder, const MailboxLock& lock,
                                           MailboxPrompter& ui) {
    // An empty selection returns before any unlock is tried.
    if (numbers.empty() || !lock.unlock(ui))
        return {};
    return saveMailsAsEml(indexPath, numbers, folder, ui);
}

}  // namespace viv::store
