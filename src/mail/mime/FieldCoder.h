#pragma once
// Encoding and decoding of one header field's value. Subclasses choose where
// the value is split into segments and which characters end a folded line.
#include <memory>
#include <string>
#include <string_view>

#include "mail/mime/MimeField.h"

namespace viv::mime {

struct MimeOptions;

class FieldCoder {
  public:
    virtual ~FieldCoder() = default;

    // Appends the value of `field` as it is written after "Name: ". Control
    // characters of the value become blanks first, so a value can never start
    // a header line of its own. The value is converted from the local code page
    // to the field's charset (or the options' defaultCharset; "utf-8" when a
    // character has no form there); segments holding 8-bit bytes become
    // encoded words. With autoFolding lines are folded before white space past
    // column 75; after a delimiter CR LF TAB is always written.
    void encode(const MimeField& field, const MimeOptions& options, std::string& out) const;

    // Sets field.value and field.charset from a raw value as read from a
    // message (continuation lines included). With the options' autoFolding
    // each line break and the white space after it become one blank.
    void decode(std::string_view raw, const MimeOptions& options, MimeField& field) const;

  protected:
    // True for a stopping character after which the value is folded.
    virtual bool isDelimiter(char c) const = 0;
    // False when the whole value is one segment.
    virtual bool splitsAtSpecials() const = 0;
};

using FieldCoderFactory = std::unique_ptr<FieldCoder> (*)();

}  // namespace viv::mime
