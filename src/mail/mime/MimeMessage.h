#pragma once
// A composed mail: built in the order setHeaders, setHtmlBody, attachFiles,
// writeToFile on a fresh object. It is written with its own options
// (sendingOptions()); nothing it does changes how any other entity is
// written or read.
#include <string>
#include <string_view>

#include "base/Result.h"
#include "mail/mime/MimeBody.h"

namespace viv::mime {

class MimeMessage : public MimeBody {
  public:
    static constexpr const char* kCharset = "euc-kr";
    static constexpr const char* kMailer = "Vivorizud v3.5.7";
    static constexpr const char* kSetupFailed = "Could not set up the message.";

    // The options every composed mail is written with: kCharset for fields
    // that name no charset, folding on.
    static MimeOptions sendingOptions();

    // From (already "Name <address>"), To, Subject ("No Subject" when empty),
    // Date, MIME-Version and X-Mailer.
    void setHeaders(std::string_view from, std::string_view to, std::string_view subject);

    // The typed body (local code page) as an HTML part: line ends made CR LF,
    // "&", "<", ">" escaped, placed in <pre>, converted to the message charset
    // ("utf-8" when a character has no form there), quoted-printable.
    void setHtmlBody(std::string_view text);

    // Attaches every file of a list separated by "," or ";" (pieces trimmed,
    // empty pieces skipped). The first file that cannot be attached fails the
    // whole build: kSetupFailed followed by the path and the reason.
    Status attachFiles(std::string_view paths);

    // The message in its wire form, written with options(). (The store
    // functions it inherits write with the options they are given.)
    Result<std::string> render() const;
    // Writes the wire form to path (created or truncated, mode 0600) in
    // bounded pieces, whatever the size of the attachments.
    Status writeToFile(const std::string& path) const;

    int attachmentCount() const { return attachmentCount_; }
    const MimeOptions& options() const { return options_; }

  private:
    Status attachFile(const std::string& path);

    MimeOptions options_ = sendingOptions();
    int attachmentCount_ = 0;
};

// The base name of a path, split at both "/" and "\".
std::string attachmentName(std::string_view path);

}  // namespace viv::mime
