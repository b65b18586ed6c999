#include "checker/ReplyHandoff.h"

#include "platform/Files.h"

namespace viv {

namespace {

void appendOneLine(std::string& out, std::string_view value) {
    for (char c : value) out.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
}

}  // namespace

std::string replyHandoffLines(std::string_view from, std::string_view subject) {
    std::string text = "TO: ";
    appendOneLine(text, from);
    text += "\r\nTITLE: Re: ";
    appendOneLine(text, subject);
    text += "\r\n";
    return text;
}

Status writeReplyHandoff(const std::string& folder, std::string_view from, std::string_view subject) {
    // writeFileAtomically renames a new file over the name, so a link placed
    // there is replaced and its target left alone.
    return writeFileAtomically(joinPath(folder, kReplyHandoffName), replyHandoffLines(from, subject), 0600);
}

}  // namespace viv
