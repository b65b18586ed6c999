#pragma once
// Text of a stored mail made fit for showing: header values on one line in
// the local code page, entities undone, safe file names.
#include <string>
#include <string_view>

#include "mail/mime/MimeBody.h"

namespace viv::mime {

// The decoded value of the first field of that name (case ignored) in the
// local code page, entities undone, line breaks removed and every other
// control byte (below 0x20, 0x7F) made a blank. Empty when absent.
std::string DisplayHeader(const MimeHeader& entity, std::string_view name);

// Replaces "&amp;", "&nbsp;", "&quot;", "&gt;", "&lt;", "\(" and "\)", in that
// order, each everywhere in the text.
void UnescapeEntities(std::string& text);

// Makes a name usable as a file name: \ / : * ? " < > | and control bytes
// become blanks; "", "." and ".." become "attachment"; a name over 255 bytes
// is shortened in front of its extension, never inside a UTF-8 character.
void makeSafeFileName(std::string& text);

}  // namespace viv::mime
