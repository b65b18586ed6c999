/*
 * Stores unsent compose forms as drafts. draftText renders the form in the hand-off line format,
 * so readHandoff can read a draft back like a hand-off file. saveDraft walks the slots from 0 and
 * claims the first file that does not exist yet.
 */
#include "composer/Drafts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/Strings.h"
#include "composer/Handoff.h"
#include "platform/Files.h"

namespace viv::composer {

std::string draftPath(const std::string& folder, int slot) {
    return joinPath(folder, format("smdata%d.txt", slot));
}

std::string draftText(const ComposeForm& form) {
    std::string text;
    // Empty fields get no line, and one-line fields go through singleLine, so a value cannot start
    // a key line of its own.
    if (!form.to.empty())
        text += "TO: " + singleLine(form.to) + "\r\n";
    if (!form.subject.empty())
        text += "TITLE: " + singleLine(form.subject) + "\r\n";
    if (!form.attach.empty())
        text += "ATTACH: " + singleLine(form.attach) + "\r\n";
    // BODY comes last because the reader takes everything after it, line breaks included.
    if (!form.body.empty())
        text += "BODY: " + form.body;
    return text;
}

Result<int> saveDraft(const std::string& folder, const ComposeForm& form) {
    if (form.empty())
        return makeError(0, "There is no data to save.", ErrorKind::Malformed);
    std::string text = draftText(form);
    for (int slot = 0; slot < kDraftSlots; ++slot) {
        std::string path = draftPath(folder, slot);
        // O_EXCL makes the open fail when the slot's file already exists, so two windows saving at
        // once end up in different slots; O_NOFOLLOW refuses a symlink at the path.
        UniqueFd fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (!fd) {
            // A taken slot moves on to the next one; any other open error ends the search.
            if (errno == EEXIST)
                continue;
            return makeError(errno, "Could not save the mail temporarily.", ErrorKind::LocalFile);
        }
        bool ok = writeAll(fd.get(), text.data(), text.size()) && syncFile(fd.get());
        // The result of close counts too, and close runs even when the write already failed.
        ok = fd.close() && ok;
        if (!ok) {
            ::unlink(path.c_str());
            return makeError(EIO, "Could not save the mail temporarily.", ErrorKind::LocalFile);
        }
        return slot;
    }
    return makeError(EEXIST, "Exceeded maximum number of temporary mail.", ErrorKind::LocalFile);
}

}  // namespace viv::composer
