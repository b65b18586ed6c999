#pragma once
// The update service's reply: lines of "KEY: value" that say whether the
// program is up to date, or name a newer program or newer webmail data.
#include <string>
#include <string_view>

namespace viv::update {

struct UpdateReply {
    bool received = false;  // a VERSION or WEBMVER line, or UPTODATE, was seen
    bool upToDate = false;
    bool malformed = false;  // a VERSION/WEBMVER line too short or without ":"
    std::string version, release, downloadUrl;
    std::string webVersion, webRelease, webUrl;
};

// Reads the reply line by line (each line cut at 1023 bytes). The first test
// that matches a line decides: "UPTODATE" (stops reading), "VERSION",
// "RELEASE", "DOWNURL", "WEBMVER", "WEBMREL", "WEBMURL".
UpdateReply parseUpdateReply(std::string_view text);

// "030806" -> "03.08.06": dots after the second and fourth characters; empty
// when the text is shorter than five characters.
std::string dottedVersion(std::string_view digits);

}  // namespace viv::update
