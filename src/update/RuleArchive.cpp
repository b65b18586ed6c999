/*
 * Installs a zip of rule files by unpacking it into a staging folder and swapping that folder in
 * for the rule folder. unpack walks the archive twice: first it checks each entry's name and type,
 * then it writes the files under the entry and byte limits. Only a fully successful unpack leads
 * installRuleArchive to rename the folders. fail gives all errors one code, with a kind that tells
 * a bad archive apart from a local file problem.
 */
#include "update/RuleArchive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/CheckError.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace viv::update {

namespace {

// An archive that is not what it claims (not a zip, hostile names, a CRC
// error) is Malformed; a folder or file here that cannot be made is LocalFile.
Error fail(std::string text, ErrorKind kind) {
    return makeError(kErrOperation, std::move(text), kind);
}

bool isSymlinkEntry(const unz_file_info64& info) {
    // The upper byte of "version made by" names the host system. The upper 16 bits of the external
    // attributes carry a Unix mode, masked here to its file type, where 0120000 means a symbolic
    // link.
    const unsigned hostSystem = (info.version >> 8) & 0xFF;
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & 0170000;
    // Hosts that keep Unix modes in the upper half: Unix (3) and macOS (19).
    return (hostSystem == 3 || hostSystem == 19) && mode == 0120000;
}

void setEntryTime(const std::string& path, const tm_unz& t) {
    std::tm tm{};
    // A year given in full, such as 2021, becomes 121, the years since 1900 that std::tm wants; a
    // value already below 1900 is used as it is.
    tm.tm_year = static_cast<int>(t.tm_year) - (t.tm_year >= 1900 ? 1900 : 0);
    tm.tm_mon = static_cast<int>(t.tm_mon);
    tm.tm_mday = static_cast<int>(t.tm_mday);
    tm.tm_hour = static_cast<int>(t.tm_hour);
    tm.tm_min = static_cast<int>(t.tm_min);
    tm.tm_sec = static_cast<int>(t.tm_sec);
    // The time is taken as local time, and -1 lets mktime decide whether daylight saving applies.
    // A time it cannot convert leaves the file's time unchanged.
    tm.tm_isdst = -1;
    std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1))
        return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Owns the handle from unzOpen64 and closes it on destruction; get() is null when the archive
// could not be opened.
class Unzip {
  public:
    explicit Unzip(const std::string& path) : f_(unzOpen64(path.c_str())) {}
    ~Unzip() {
        if (f_)
            unzClose(f_);
    }
    unzFile get() const { return f_; }

  private:
    unzFile f_;
};

// Unpacks every entry below staging. The entries are all checked before
// anything is written, so a bad name late in the archive writes nothing.
Status unpack(unzFile zip, const std::string& staging, const ArchiveLimits& limits) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        return fail("not a zip archive", ErrorKind::Malformed);
    if (global.number_entry > limits.maxEntries)
        return fail("too many entries", ErrorKind::Malformed);
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail("unreadable entry", ErrorKind::Malformed);
        // Rejects a name that did not fit the buffer, or one whose length differs from the
        // recorded length because it holds a NUL.
        if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename)
            return fail("bad entry name", ErrorKind::Malformed);
        if (!isSafeEntryName(name))
            return fail(std::string("unsafe entry name: ") + name, ErrorKind::Malformed);
        if (isSymlinkEntry(info))
            return fail(std::string("symbolic link entry: ") + name, ErrorKind::Malformed);
    }
    uint64_t total = 0;
    size_t entries = 0;
    std::string buffer(20480, '\0');
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        // Entries are counted as they are walked, so the limit holds even if the walk yields more
        // entries than the header's count.
        if (++entries > limits.maxEntries)
            return fail("too many entries", ErrorKind::Malformed);
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail("unreadable entry", ErrorKind::Malformed);
        std::string rel(name);
        // Backslashes become "/", so a name such as a\b.txt makes a folder "a" holding b.txt.
        for (char& c : rel)
            if (c == '\\')
                c = '/';
        std::string target = joinPath(staging, rel);
        if (rel.back() == '/') {
            if (!makeFolders(target, 0700))
                return fail("cannot create " + target, ErrorKind::LocalFile);
            continue;
        }
        if (!makeFolders(folderOf(target), 0700))
            return fail("cannot create folder for " + target, ErrorKind::LocalFile);
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            return fail("cannot open entry " + rel, ErrorKind::Malformed);
        // An existing file of that name is replaced, never written through (it may be a link).
        std::error_code ec;
        fs::remove(target, ec);
        UniqueFd out = openFile(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Even when the file could not be created, the entry is still read to its end so that the
        // byte limit and the CRC are checked; the write failure is reported afterwards.
        bool written = out.valid();
        int got = 0;
        while ((got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
            total += static_cast<uint64_t>(got);
            // The total runs across all entries. With the default limit of 64 MiB, two entries of
            // 40 MiB each fail partway through the second.
            if (total > limits.maxTotalBytes) {
                unzCloseCurrentFile(zip);
                return fail("archive unpacks to too many bytes", ErrorKind::Malformed);
            }
            written = written && writeAll(out.get(), buffer.data(), static_cast<size_t>(got));
        }
        int closed = unzCloseCurrentFile(zip);
        written = out.close() && written;
        // A read error or a bad close from minizip marks the archive as Malformed; a local write
        // or close failure on its own is LocalFile.
        if (got < 0 || closed == UNZ_CRCERROR || closed != UNZ_OK || !written)
            return fail("damaged entry " + rel + (closed == UNZ_CRCERROR ? " (CRC error)" : ""),
                        got < 0 || closed != UNZ_OK ? ErrorKind::Malformed : ErrorKind::LocalFile);
        ::chmod(target.c_str(), 0644);
        setEntryTime(target, info.tmu_date);
    }
    return {};
}

}  // namespace

// Examples: "a/../b" fails on "..", "a//b" on its empty part and "C:x" on the drive letter, while
// "dir/" passes as the folder "dir".
bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.size() > 1000)
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;  // a drive letter
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    std::string_view rest = name;
    // One trailing separator is dropped so that a folder entry's name does not end in an empty
    // component.
    if (rest.back() == '/' || rest.back() == '\\')
        rest.remove_suffix(1);
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t sep = rest.find_first_of("/\\", pos);
        std::string_view part = rest.substr(pos, sep == std::string_view::npos ? rest.npos : sep - pos);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (sep == std::string_view::npos)
            break;
        pos = sep + 1;
    }
    return true;
}

Status installRuleArchive(const std::string& archivePath, const std::string& ruleFolder,
                          const ArchiveLimits& limits) {
    Unzip zip(archivePath);
    if (!zip.get())
        return fail("cannot open the archive", ErrorKind::Malformed);
    std::string staging = ruleFolder + ".staging";
    std::string old = ruleFolder + ".old";
    std::error_code ec;
    // Leftovers of an earlier interrupted install are cleared first.
    fs::remove_all(staging, ec);
    fs::remove_all(old, ec);
    if (!makeFolders(staging, 0700))
        return fail("cannot create " + staging, ErrorKind::LocalFile);
    // The staging folder starts as a copy of the current rules, so files the
    // archive does not hold stay.
    if (isDirectory(ruleFolder)) {
        fs::copy(ruleFolder, staging, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove_all(staging, ec);
            return fail("cannot copy the rule folder", ErrorKind::LocalFile);
        }
    }
    Status st = unpack(zip.get(), staging, limits);
    if (!st) {
        fs::remove_all(staging, ec);
        return st;
    }
    ::chmod(staging.c_str(), 0755);
    // The old folder is renamed aside, not deleted, so it can be put back if moving staging in
    // fails.
    if (isDirectory(ruleFolder) && ::rename(ruleFolder.c_str(), old.c_str()) != 0) {
        fs::remove_all(staging, ec);
        return fail("cannot move the old rule folder aside", ErrorKind::LocalFile);
    }
    if (::rename(staging.c_str(), ruleFolder.c_str()) != 0) {
        ::rename(old.c_str(), ruleFolder.c_str());
        fs::remove_all(staging, ec);
        return fail("cannot move the new rule folder in", ErrorKind::LocalFile);
    }
    // The old folder is discarded only after the new one is in place.
    fs::remove_all(old, ec);
    return {};
}

}  // namespace viv::update
