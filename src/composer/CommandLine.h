#pragma once
// What a run of the composer does, decided once from its command line.
#include <string>
#include <vector>

namespace viv::composer {

enum class RunMode { Compose, View, Mailbox, Banner, UpdateMailbox, Send, Exit };

struct CommandLine {
    RunMode mode = RunMode::Compose;
    std::string path;       // View and Mailbox (a ".hdb" path is turned into its ".hdx")
    std::string mailtoUrl;  // Compose started from a mailto link: the text after "mailto:"
    bool hasMailto = false;
    // Send: --to, --subject, --attach, --body-file
    std::string to, subject, attach, bodyFile;
    bool hasBodyFile = false;
    std::string error;  // Send with bad options
};

// args without the program name. "BANNER" and "UPDATEMAILBOX" in any case;
// an argument starting with "mailto:" (any case); a path ending in .eml, .htm
// or .html views it; .hdx or .hdb opens the mailbox; any other path exits;
// nothing composes; "--send" with its options sends without a window.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace viv::composer
