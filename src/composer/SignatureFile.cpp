/*
 * Manages "signature.txt" in a given folder. readSignature opens it without blocking and accepts
 * only a regular file of at most kMaxSignatureBytes. signedBody appends it to a body when enabled.
 * writeSignature replaces it atomically.
 */
#include "composer/SignatureFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace viv::composer {

std::string signaturePath(const std::string& folder) {
    return joinPath(folder, kSignatureName);
}

Result<std::string> readSignature(const std::string& folder) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    UniqueFd fd = openFile(signaturePath(folder), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!fd)
        return makeError(errno, std::strerror(errno), ErrorKind::LocalFile);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return makeError(errno, std::strerror(errno), ErrorKind::LocalFile);
    if (!S_ISREG(st.st_mode))
        return makeError(EINVAL, "not a regular file", ErrorKind::LocalFile);
    // A negative size is refused before the cast to an unsigned type.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMaxSignatureBytes)
        return makeError(EFBIG, "file too large", ErrorKind::LocalFile);
    // The size from fstat is passed with the 1 MB bound.
    return readAllBounded(fd.get(), kMaxSignatureBytes, static_cast<size_t>(st.st_size));
}

std::string signedBody(const std::string& body, bool signatureOn, const std::string& folder) {
    if (!signatureOn)
        return body;
    Result<std::string> signature = readSignature(folder);
    // Any read error, a missing file included, yields the plain body.
    if (!signature)
        return body;
    return body + "\r\n\r\n" + *signature;
}

Status writeSignature(const std::string& folder, std::string_view text) {
    // The file is written with mode 0644.
    return writeFileAtomically(signaturePath(folder), text, 0644);
}

}  // namespace viv::composer
