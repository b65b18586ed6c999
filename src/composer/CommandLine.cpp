/*
 * Turns the argument list into one CommandLine. A leading "--send" goes to parseSend, which reads
 * option and value pairs. Otherwise the arguments are joined with blanks and matched first against
 * the keywords, then a mailto URL, then the path's extension, which picks viewing, a mailbox or an
 * exit.
 */
#include "composer/CommandLine.h"

#include "base/Strings.h"
#include "composer/Handoff.h"

namespace viv::composer {

namespace {

CommandLine parseSend(const std::vector<std::string>& args) {
    CommandLine c;
    c.mode = RunMode::Send;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // target points at the field that the next argument fills; it stays null for an unknown
        // option.
        std::string* target = nullptr;
        if (a == "--to")
            target = &c.to;
        else if (a == "--subject")
            target = &c.subject;
        else if (a == "--attach")
            target = &c.attach;
        else if (a == "--body-file")
            target = &c.bodyFile, c.hasBodyFile = true;
        // An unknown option or one without a value stops parsing with the usage text; the mode is
        // already Send and the fields set so far stay. When an option repeats, the later value
        // wins.
        if (!target || i + 1 >= args.size()) {
            c.error = "usage: skyquill --send --to TEXT --subject TEXT [--attach LIST] [--body-file PATH]";
            return c;
        }
        *target = args[++i];
    }
    return c;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine c;
    if (args.empty())
        return c;
    if (args[0] == "--send")
        return parseSend(args);
    // The shell hands one argument; a path with blanks may still come split.
    std::string line = args[0];
    // {"/tmp/My", "Mail.eml"} becomes "/tmp/My Mail.eml"; any run of blanks that separated the
    // pieces comes back as one blank.
    for (size_t i = 1; i < args.size(); ++i) line += " " + args[i];
    if (iequals(line, "BANNER")) {
        c.mode = RunMode::Banner;
        return c;
    }
    if (iequals(line, "UPDATEMAILBOX")) {
        c.mode = RunMode::UpdateMailbox;
        return c;
    }
    if (auto url = mailtoArgument(line)) {
        c.hasMailto = true;
        c.mailtoUrl = *url;
        return c;
    }
    c.path = line;
    if (iendsWith(line, ".eml") || iendsWith(line, ".htm") || iendsWith(line, ".html")) {
        c.mode = RunMode::View;
    } else if (iendsWith(line, ".hdx") || iendsWith(line, ".hdb")) {
        c.mode = RunMode::Mailbox;
        if (iendsWith(line, ".hdb"))
            c.path.back() = c.path.back() == 'B' ? 'X' : 'x';
    } else {
        // Any other non-empty argument.
        c.mode = RunMode::Exit;
    }
    return c;
}

}  // namespace viv::composer
