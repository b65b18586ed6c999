#pragma once
// A settings file on disk, read and written with private-profile semantics
// (see IniDocument). Reads see the file as it is now (no cache); a missing or
// unreadable file reads as empty, so every key takes its default. Every change
// is one atomic replace of the whole file (mode 0600, since these files hold
// passwords) made under an advisory lock, because both programs write them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "platform/IniDocument.h"

namespace viv {

class ProfileFile {
  public:
    // Settings files larger than this are not read (they read as empty and are
    // never overwritten).
    static constexpr size_t kMaxBytes = 256u << 20;

    explicit ProfileFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // The file's current content; empty when missing or unreadable.
    IniDocument read() const;

    std::string getString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    int getInt(std::string_view section, std::string_view key, int def) const;

    // Reads the file under the lock, lets `change` edit it and writes it back
    // when it changed. A file that exists but cannot be read is left alone
    // (error), so an unreadable file is never replaced by an empty one.
    Status update(const std::function<void(IniDocument&)>& change);

    // One-key conveniences over update(): a null value deletes the key.
    Status writeString(std::string_view section, std::string_view key, std::optional<std::string_view> value);
    Status writeInt(std::string_view section, std::string_view key, long long value);
    Status deleteSection(std::string_view section);

  private:
    std::string path_;
};

}  // namespace viv
