/*
 * Reads parse the whole file afresh into an IniDocument on every call, so nothing is cached
 * between calls. Every write goes through update(): take the file lock, reread, apply an edit
 * callback, then replace the file atomically. The one-key writers only build that edit.
 */
#include "platform/ProfileFile.h"

#include <cerrno>

#include "platform/FileLock.h"
#include "platform/Files.h"

namespace viv {

IniDocument ProfileFile::read() const {
    auto text = readWholeFile(path_, kMaxBytes);
    // Any read failure, a missing file or one over kMaxBytes included, gives an empty document, so
    // lookups return their defaults.
    if (!text)
        return IniDocument{};
    return IniDocument::parse(*text);
}

std::string ProfileFile::getString(std::string_view section, std::string_view key,
                                   std::string_view def) const {
    return read().getString(section, key, def);
}

int ProfileFile::getInt(std::string_view section, std::string_view key, int def) const {
    return read().getInt(section, key, def);
}

Status ProfileFile::update(const std::function<void(IniDocument&)>& change) {
    FileLock lock(path_);
    // Without the lock nothing is read or written; the caller gets EAGAIN and may retry.
    if (!lock.locked())
        return makeError(EAGAIN, "cannot lock " + path_, ErrorKind::LocalFile);
    std::string before;
    auto text = readWholeFile(path_, kMaxBytes);
    if (text) {
        before = std::move(*text);
    } else if (text.error().kind != ErrorKind::LocalFile || text.error().code != ENOENT) {
        return makeError(text.error().code, "cannot read " + path_ + ": " + text.error().text,
                         ErrorKind::LocalFile);
    }
    IniDocument doc = IniDocument::parse(before);
    change(doc);
    std::string after = doc.serialize();
    // The `text` test means an update on a missing file writes it, creating it even when the edit
    // adds nothing.
    if (after == before && text)
        return Status::success();
    return writeFileAtomically(path_, after, 0600);
}

Status ProfileFile::writeString(std::string_view section, std::string_view key,
                                std::optional<std::string_view> value) {
    return update([&](IniDocument& d) {
        if (value)
            d.setString(section, key, *value);
        else
            d.removeKey(section, key);
    });
}

Status ProfileFile::writeInt(std::string_view section, std::string_view key, long long value) {
    return update([&](IniDocument& d) { d.setInt(section, key, value); });
}

Status ProfileFile::deleteSection(std::string_view section) {
    return update([&](IniDocument& d) { d.removeSection(section); });
}

}  // namespace viv
