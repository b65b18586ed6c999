#pragma once
// What the message view needs from a parsed mail: one HTML page for the body
// and whether it carries attachments.
#include <string>
#include <vector>

#include "mail/mime/MimeBody.h"

namespace viv::mime {

// Parts without children in depth-first order (the entity itself when it has none).
std::vector<const MimeBody*> leafParts(const MimeBody& entity);

// True when a leaf's Content-Disposition has a non-empty "filename" or its
// Content-Type a non-empty "name".
bool isAttachmentPart(const MimeBody& leaf);

// The page shown for a mail: its first HTML text part (made safe), else its
// last plain text part, escaped with line breaks as <br>. Text parts that
// are attachments are skipped.
std::string BuildViewHtml(const MimeBody& entity);

// True when any leaf is an attachment or an attached message.
bool HasAttachmentParts(const MimeBody& entity);

// True for a charset name that may be written into the page's meta element:
// 1 to 40 characters of [A-Za-z0-9._:+-].
bool isPlainCharsetName(std::string_view charset);

}  // namespace viv::mime
