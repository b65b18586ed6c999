#pragma once
// File helpers with the guarantees the stored files need: bounded reads,
// writes that leave the old or the new file whole, private permissions.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "platform/UniqueFd.h"

namespace viv {

// Whole file into memory, refusing anything that is not a regular file or is
// larger than maxBytes. Error code: the errno value.
Result<std::string> readWholeFile(const std::string& path, size_t maxBytes);

// Writes data to a temporary file in the same folder, fsyncs it, gives it
// `mode`, renames it over path and fsyncs the folder. A crash leaves either the
// old or the new file, never a mix.
Status writeFileAtomically(const std::string& path, std::string_view data, unsigned mode = 0600);

// open(2) with the caller's flags and mode, owned. On failure the result is
// empty and errno is left as open set it, so callers keep their own messages.
UniqueFd openFile(const std::string& path, int flags, unsigned mode = 0);

// Reads from fd up to its end, refusing more than maxBytes (EFBIG) and
// retrying EINTR. sizeHint (say the file's size) only saves reallocations.
// Error code: the errno value; kind LocalFile.
Result<std::string> readAllBounded(int fd, size_t maxBytes, size_t sizeHint = 0);

// fsync of an open file (retries nothing: a failed fsync may have lost data).
bool syncFile(int fd);
// fsync of a folder, so that a create, rename or delete in it survives a
// power cut. Quietly does nothing when the folder cannot be opened.
void syncFolder(const std::string& folder);

// Writes every byte to fd (loops over short writes and EINTR).
bool writeAll(int fd, const void* data, size_t size);

// Reads exactly `size` bytes at `offset` (false on an error or an early end of file).
bool readAllAt(int fd, void* buffer, size_t size, int64_t offset);
// Writes every byte at `offset` (loops over short writes and EINTR).
bool writeAllAt(int fd, const void* data, size_t size, int64_t offset);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// Folder part of a path ("." when it has none) and the name after the last "/".
std::string folderOf(const std::string& path);
std::string baseName(const std::string& path);
// a + "/" + b, without doubling the slash.
std::string joinPath(std::string_view a, std::string_view b);
// Creates a folder and its parents; mode applies to folders it creates.
bool makeFolders(const std::string& path, unsigned mode = 0700);

}  // namespace viv
