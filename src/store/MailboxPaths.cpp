/*
 * Maps between the two files of a mailbox pair, their display names and the index files of a
 * folder. Index and data paths come from swapping the last letter of a path, and the data path
 * also checks the disk for the other letter case of its extension. The two system boxes are
 * recognised by stem in any case and shown as Inbox and Outbox. listMailboxes puts those two
 * first, and isValidMailboxName keeps users from taking their names.
 */
#include "store/MailboxPaths.h"

#include <dirent.h>

#include <algorithm>

#include "base/Strings.h"
#include "platform/Files.h"

namespace viv::store {

namespace {

std::string withLastLetter(const std::string& path, char lower) {
    if (path.empty())
        return path;
    std::string r = path;
    char last = r.back();
    // Only an ASCII capital counts as upper case; any other last character gets the lowercase
    // letter.
    r.back() = (last >= 'A' && last <= 'Z') ? asciiUpper(lower) : lower;
    return r;
}

bool hasIndexExtension(std::string_view name) {
    // The length check skips a bare ".hdx" with an empty stem.
    return iendsWith(name, ".hdx") && name.size() > 4;
}

}  // namespace

std::string indexPathOf(const std::string& path) {
    return withLastLetter(path, 'x');
}

std::string dataPathOf(const std::string& path) {
    std::string index = indexPathOf(path);
    std::string data = withLastLetter(index, 'b');
    // An index shorter than four characters has no extension to strip, so the derived name is
    // returned as it is.
    if (fileExists(data) || index.size() < 4)
        return data;
    std::string stem = index.substr(0, index.size() - 4);
    // For box.HDX with no box.HDB on disk but a box.hdb, the loop returns box.hdb; when neither
    // exists, the derived box.HDB is returned.
    for (const char* ext : {".hdb", ".HDB"}) {
        std::string other = stem + ext;
        if (other != data && fileExists(other))
            return other;
    }
    return data;
}

std::string stemOf(const std::string& path) {
    std::string name = baseName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

MailboxKind mailboxKindOf(const std::string& indexPath) {
    std::string name = baseName(indexPath);
    if (iequals(name, "hinbox.hdx"))
        return MailboxKind::Inbox;
    if (iequals(name, "houtbox.hdx"))
        return MailboxKind::Outbox;
    return MailboxKind::User;
}

std::string displayNameOf(const std::string& indexPath) {
    switch (mailboxKindOf(indexPath)) {
        case MailboxKind::Inbox:
            return "Inbox";
        case MailboxKind::Outbox:
            return "Outbox";
        default:
            return stemOf(indexPath);
    }
}

std::string mailboxPathFor(const std::string& folder, std::string_view displayName) {
    // Only the exact display names map to the system stems; "inbox" becomes inbox.hdx.
    if (displayName == "Inbox")
        return joinPath(folder, std::string(kInboxStem) + ".hdx");
    if (displayName == "Outbox")
        return joinPath(folder, std::string(kOutboxStem) + ".hdx");
    return joinPath(folder, std::string(displayName) + ".hdx");
}

std::vector<std::string> listMailboxes(const std::string& folder) {
    std::vector<std::string> stems;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (!hasIndexExtension(name))
                continue;
            std::string stem = name.substr(0, name.size() - 4);
            if (iequals(stem, kInboxStem) || iequals(stem, kOutboxStem))
                continue;
            stems.push_back(stem);
        }
        ::closedir(d);
    }
    // Plain byte order, so capital letters sort before lowercase ones.
    std::sort(stems.begin(), stems.end());
    stems.insert(stems.begin(), {"Inbox", "Outbox"});
    return stems;
}

bool isValidMailboxName(std::string_view name) {
    if (name.empty() || name.size() > 200)
        return false;
    if (name.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
        if (std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    // The list shows the two system boxes under these names, so a user box
    // called so could never be chosen.
    if (name == "Inbox" || name == "Outbox")
        return false;
    return !iequals(name, kInboxStem) && !iequals(name, kOutboxStem);
}

}  // namespace viv::store
