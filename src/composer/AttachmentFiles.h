#pragma once
// The attachments of a viewed mail: the rows of the Save Attachments dialog,
// the names they are saved under and the writing of their files.
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "mail/mime/MimeBody.h"

namespace viv::composer {

inline constexpr const char* kVirusWarning = "There may be a virus.\nIt is recommended to delete this mail.";

struct AttachmentEntry {
    std::string name;            // as the mail names it, in the local code page (not yet made safe)
    const mime::MimeBody* part;  // the leaf; owned by the parsed mail
    bool isMessage = false;      // an attached mail, saved whole as ".eml"
};

// One entry per leaf, in leaf order, for each attachment and each attached
// mail. The name is the Content-Disposition "filename", else the Content-Type
// "name" (the RFC 2231 forms too), without its first TAB, CR and LF, in the
// local code page. An attached mail without a name takes its own Subject made
// safe, or "mail", and always ends in ".eml".
std::vector<AttachmentEntry> listAttachments(const mime::MimeBody& mail);

// Whether a name (lower-cased) contains ".scr", ".pif", ".bat", ".cmd",
// ".exe", ".com", ".js", ".vbs", ".sh" or ".desktop" anywhere: the kinds of
// file that run when opened.
bool mayCarryVirus(std::string_view name);
bool anyMayCarryVirus(const std::vector<AttachmentEntry>& entries);

// A name that can only name a file inside the folder it is saved to: path
// separators, \ : * ? " < > | and control characters become blanks, blanks
// at either end go, at most 255 bytes with the extension kept, and
// "attachment" when nothing but dots and blanks is left.
std::string safeAttachmentName(std::string_view name);

// The name with "(n)" before its extension ("a.txt" -> "a(2).txt"), still
// at most 255 bytes.
std::string numberedFileName(std::string_view name, int n);

// The bytes saved for an entry: an attached mail's whole text, else the
// decoded content.
const std::string& attachmentBytes(const AttachmentEntry& entry);

// Writes `bytes` to a new file in `folder` named safeAttachmentName(name), or
// the first free numbered name when that exists (up to 9999): created
// exclusively, never through a symlink, mode 0644 less the umask (never
// executable). A write that fails removes the partial file. Returns the path
// written; the error text "Could not save the file <path>." names the file.
Result<std::string> saveAttachmentFile(const std::string& folder, std::string_view name,
                                       std::string_view bytes);

}  // namespace viv::composer
