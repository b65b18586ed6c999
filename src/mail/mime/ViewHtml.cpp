/*
 * Turns a parsed MIME tree into the message view's page and says whether it carries attachments.
 * leafParts flattens the tree into its childless parts in document order. BuildViewHtml and
 * HasAttachmentParts both walk that list and use isAttachmentPart to set attachments apart. An
 * HTML body goes through sanitizeHtml. A plain body is escaped and given <br> line breaks, plus a
 * meta element naming its charset when that name passes isPlainCharsetName.
 */
#include "mail/mime/ViewHtml.h"

#include "base/Strings.h"
#include "mail/mime/HtmlSanitizer.h"
#include "mail/mime/MessageText.h"

namespace viv::mime {

namespace {

// A value of only white space counts as empty, for the plain and the starred parameter alike.
bool hasNonEmptyParameter(const MimeBody& part, std::string_view field, std::string_view param) {
    std::optional<std::string> v = part.getParameter(field, param);
    if (v && !trimView(*v).empty())
        return true;
    // The RFC 2231 form ("filename*=utf-8''...") names an attachment too.
    std::optional<std::string> extended = part.getParameter(field, std::string(param) + "*");
    return extended && !trimView(*extended).empty();
}

std::string plainTextAsHtml(std::string_view text) {
    std::string escaped = escapeHtmlText(text);
    std::string out;
    out.reserve(escaped.size() + escaped.size() / 16);
    for (size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        // Escaping comes first so the inserted <br> tags stay markup; a CR before LF is dropped
        // and the LF becomes "<br>\r\n", so "a\r\nb" gives "a<br>\r\nb", while a lone CR is copied
        // as it is.
        if (c == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n')
            continue;
        if (c == '\n')
            out.append("<br>\r\n");
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace

std::vector<const MimeBody*> leafParts(const MimeBody& entity) {
    std::vector<const MimeBody*> leaves;
    std::vector<const MimeBody*> stack{&entity};
    while (!stack.empty()) {
        const MimeBody* body = stack.back();
        stack.pop_back();
        if (body->parts().empty()) {
            leaves.push_back(body);
            continue;
        }
        // Children are pushed last to first so the first child is popped next, which keeps the
        // leaves in document order.
        for (auto it = body->parts().rbegin(); it != body->parts().rend(); ++it) stack.push_back(it->get());
    }
    return leaves;
}

bool isAttachmentPart(const MimeBody& leaf) {
    return hasNonEmptyParameter(leaf, "Content-Disposition", "filename") ||
           hasNonEmptyParameter(leaf, "Content-Type", "name");
}

// Only these characters reach the meta element's quoted attribute, so a charset value cannot end
// the quote or the tag.
bool isPlainCharsetName(std::string_view charset) {
    if (charset.empty() || charset.size() > 40)
        return false;
    for (char c : charset) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == ':' || c == '+' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string BuildViewHtml(const MimeBody& entity) {
    const MimeBody* chosen = nullptr;
    bool html = false;
    // Each eligible leaf replaces chosen, so without HTML the last one stays; an HTML leaf ends
    // the loop at the next step.
    for (const MimeBody* leaf : leafParts(entity)) {
        if (html)
            break;
        if (leaf->mediaType() != 0 || isAttachmentPart(*leaf))
            continue;
        chosen = leaf;
        html = istartsWith(trimView(leaf->fieldValue("Content-Type")), "text/html");
    }
    if (html) {
        return "<html>\r\n<span style=\"font-size:10pt;\">\r\n" + sanitizeHtml(chosen->content()) +
               "\r\n</span></html>";
    }
    std::string charset = chosen ? chosen->getParameter("Content-Type", "charset").value_or("") : "";
    std::string page = "<html>\r\n";
    if (isPlainCharsetName(charset)) {
        page += "<head>\r\n<meta http-equiv=\"content-type\" content=\"text/html; charset=" + charset +
                "\">\r\n</head>\r\n";
    }
    page += "<span style=\"font-size:10pt;\">\r\n";
    if (chosen)
        page += plainTextAsHtml(chosen->content());
    page += "\r\n</span></html>";
    return page;
}

bool HasAttachmentParts(const MimeBody& entity) {
    for (const MimeBody* leaf : leafParts(entity))
        if (isAttachmentPart(*leaf) || leaf->mediaType() == 6)
            return true;
    return false;
}

}  // namespace viv::mime
