#pragma once
// One fetched message (or only its header) and the header values the checker
// shows. Values are returned as they stand in the mail (still RFC 2047
// encoded); decodeHeaderWordsInPlace makes them readable.
#include <optional>
#include <string>
#include <string_view>

namespace viv {

class MailText {
  public:
    MailText() = default;
    explicit MailText(std::string text) : text_(std::move(text)) {}

    // Replaces the held message (every fetch does); clear() returns to the
    // "nothing fetched" state.
    void setText(std::string text) { text_ = std::move(text); }
    void clear() { text_.reset(); }
    bool isNull() const { return !text_.has_value(); }
    // The held bytes; empty when nothing was fetched.
    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }

    // The header block: up to and including the CR of the first "\r\n\r\n";
    // else up to and including the first LF of the first "\n\n"; else the
    // whole text. Empty when nothing was fetched.
    std::string HeaderPart() const;
    std::string_view headerView() const;

    // The value of the occurrence-th (from 0) header line named `name`
    // (compared without regard to ASCII case, colon directly after the name),
    // with one blank after the colon skipped, folded lines joined (a fold
    // before an encoded word joins without a blank when the whole value ends
    // with "?="; otherwise one blank) and white space trimmed at both ends.
    // Empty when there is no such header.
    std::string GetHeader(std::string_view name, int occurrence = 0) const;

    std::string Subject() const { return GetHeader("Subject", 0); }
    std::string From() const { return GetHeader("From", 0); }
    std::string Date() const { return GetHeader("Date", 0); }
    std::string Received() const { return GetHeader("Received", 0); }

    // True when the Content-Type header starts with "multipart/mixed" (any case).
    bool HasAttachments() const;

  private:
    std::optional<std::string> text_;
};

// The header block of a message text (see MailText::HeaderPart).
std::string_view headerPartOf(std::string_view text);
// GetHeader over a header block that is already cut out.
std::string headerValue(std::string_view header, std::string_view name, int occurrence = 0);
// GetHeader over a whole message text (the header block is found on the way).
std::string messageHeaderValue(std::string_view text, std::string_view name, int occurrence = 0);

}  // namespace viv
