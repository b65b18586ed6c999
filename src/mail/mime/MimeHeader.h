#pragma once
// The ordered header fields of a MIME entity. Names are compared without
// regard to case; the order of the list is the order of output.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/MimeField.h"
#include "mail/mime/MimeOptions.h"

namespace viv::mime {

class MimeHeader {
  public:
    MimeHeader() = default;
    MimeHeader(const MimeHeader&) = default;
    MimeHeader& operator=(const MimeHeader&) = default;
    MimeHeader(MimeHeader&&) = default;
    MimeHeader& operator=(MimeHeader&&) = default;
    virtual ~MimeHeader() = default;

    const std::vector<MimeField>& fields() const { return fields_; }

    // The first field of that name, or null.
    const MimeField* findField(std::string_view name) const;
    MimeField* findField(std::string_view name);
    // Value of the first field of that name; empty when absent.
    std::string fieldValue(std::string_view name) const;

    // Replaces name, value and charset of the first field of that name, or
    // appends a new field. The value is local text (not yet in a charset).
    void setField(std::string_view name, std::string_view value, std::string_view charset = {});

    // A parameter of a field ("boundary" of Content-Type), without its quotes
    // and quoted pairs undone; nullopt when the field or parameter is absent.
    std::optional<std::string> getParameter(std::string_view fieldName, std::string_view paramName) const;
    // Sets a parameter, always written as a quoted string (a double quote or
    // backslash in it becomes a quoted pair): the value of an existing
    // parameter is replaced, otherwise "; name=value" is appended. False when
    // the field is absent.
    bool setParameter(std::string_view fieldName, std::string_view paramName, std::string_view value);

    // Makes this entity multipart: a Content-Type that is not multipart
    // becomes "multipart/mixed" (appended when absent) and its "boundary" is
    // set to `boundary`, or to a new one when none is given.
    void setBoundary(std::optional<std::string_view> boundary = std::nullopt);

    // Appends the header block (each field, then an empty line) to out, each
    // value written by the options' coder for its name.
    void storeHeader(std::string& out, const MimeOptions& options = {}) const;
    // Reads fields from text until an empty line; returns the bytes read,
    // including that line. Fields found are appended. Lines of a bare LF end
    // fields too; a line without a colon becomes a field with an empty name.
    // Values are unfolded only when the options' autoFolding is on.
    size_t load(std::string_view text, const MimeOptions& options = {});

    // Index of the media type named by Content-Type: 0 text, 1 image, 2 audio,
    // 3 video, 4 application, 5 multipart, 6 message, 7 other (absent: text).
    int mediaType() const;
    bool isMultipart() const;

  private:
    std::vector<MimeField> fields_;
};

}  // namespace viv::mime
