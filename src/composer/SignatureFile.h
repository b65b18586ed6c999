#pragma once
// The signature file "signature.txt" in the program folder: plain text that
// Send appends to the body when SIGNATURE is on, edited by the Signature
// dialog.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace viv::composer {

inline constexpr const char* kSignatureName = "signature.txt";
inline constexpr size_t kMaxSignatureBytes = size_t{1} << 20;

std::string signaturePath(const std::string& folder);

// The whole signature file. Only a regular file of at most 1 MB is read; the
// file is opened without blocking, so a FIFO or a device standing in its
// place is refused rather than waited on. Errors (kind LocalFile): the open's
// errno (ENOENT when there is none), EINVAL when it is not a regular file,
// EFBIG when it is larger than 1 MB.
Result<std::string> readSignature(const std::string& folder);

// The body with "\r\n\r\n" and the signature appended when the signature is
// on and readSignature succeeds; otherwise the body unchanged.
std::string signedBody(const std::string& body, bool signatureOn, const std::string& folder);

// Replaces the signature file with `text` in one atomic step (what was there
// before, a FIFO or a link included, is replaced, never written through).
Status writeSignature(const std::string& folder, std::string_view text);

}  // namespace viv::composer
