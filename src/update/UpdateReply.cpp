/*
 * Parses the update service's line-based reply into an UpdateReply. Each line is tested for a key,
 * and its value is pulled out with versionValue or afterColonBlank.
 */
#include "update/UpdateReply.h"

#include "base/Strings.h"

namespace viv::update {

namespace {

constexpr size_t kMaxLine = 1023;

// The value of a version line: after the first ":" and one more character,
// trailing white space removed, dotted. Empty when malformed.
std::string versionValue(std::string_view line) {
    size_t colon = line.find(':');
    // The colon and the one character after it are skipped, so "VERSION: 030806" followed by a
    // carriage return gives "030806" and then "03.08.06". A line that ends right after the colon
    // gives an empty value.
    if (colon == std::string_view::npos || colon + 2 > line.size())
        return {};
    std::string_view v = line.substr(colon + 2);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    return dottedVersion(v);
}

// The text after ": ", trimmed (empty without one).
std::string afterColonBlank(std::string_view line) {
    size_t at = line.find(": ");
    if (at == std::string_view::npos)
        return {};
    return trim(line.substr(at + 2));
}

}  // namespace

std::string dottedVersion(std::string_view d) {
    // Fewer than five characters give an empty result, which callers count as malformed. From five
    // characters on, everything after the fourth is kept whole, so "12345" gives "12.34.5".
    if (d.size() < 5)
        return {};
    return std::string(d.substr(0, 2)) + "." + std::string(d.substr(2, 2)) + "." + std::string(d.substr(4));
}

UpdateReply parseUpdateReply(std::string_view text) {
    UpdateReply r;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (line.size() > kMaxLine)
            line = line.substr(0, kMaxLine);
        // Keys are found anywhere in a line, not only at its start, and the tests run in order, so
        // a line holding two keys counts as the first one tested. A later line with the same key
        // overwrites the earlier value.
        if (line.find("UPTODATE") != std::string_view::npos) {
            r.upToDate = true;
            r.received = true;
            // Lines after UPTODATE are not read, so no version or URL from them is kept.
            break;
        }
        if (line.find("VERSION") != std::string_view::npos) {
            r.version = versionValue(line);
            if (r.version.empty())
                r.malformed = true;
            r.received = true;
        } else if (line.find("RELEASE") != std::string_view::npos) {
            r.release = afterColonBlank(line);
        } else if (line.find("DOWNURL") != std::string_view::npos) {
            r.downloadUrl = afterColonBlank(line);
        } else if (line.find("WEBMVER") != std::string_view::npos) {
            r.webVersion = versionValue(line);
            if (r.webVersion.empty())
                r.malformed = true;
            r.received = true;
        } else if (line.find("WEBMREL") != std::string_view::npos) {
            r.webRelease = afterColonBlank(line);
        } else if (line.find("WEBMURL") != std::string_view::npos) {
            r.webUrl = afterColonBlank(line);
        }
    }
    return r;
}

}  // namespace viv::update
