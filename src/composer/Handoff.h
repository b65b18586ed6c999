#pragma once
// The hand-off file "skyquill_init.dat": a few "KEY: value" lines that fill
// the next compose window, written by mailto links and replies. Drafts use
// the same lines.
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "composer/ComposeForm.h"

namespace viv::composer {

inline constexpr const char* kHandoffName = "skyquill_init.dat";

// A value for a one-line key (TO, TITLE, TITLEREPLY, ATTACH): CR, LF and NUL
// become a blank, so a value can never start a line of its own.
std::string singleLine(std::string_view value);

// "%XY" is the byte of the two hex digits (a character that is not a hex
// digit counts as 0); a "%" without two characters after it stays as it is;
// a NUL that results is dropped; everything else, "+" included, is kept.
std::string percentDecode(std::string_view text);

// The hand-off text of a mailto URL (the text after "mailto:"): "TO: " with
// the percent-decoded address part, "TITLE: " for a subject, "ATTACH: " for
// each attachment (quotes removed), and the last body as a final "BODY: "
// line. Parameters are "name=value" pairs split at "&"; names compare without
// case; unknown ones are skipped.
std::string mailtoHandoffText(std::string_view url);

// Writes mailtoHandoffText to the hand-off file of `folder`.
Status writeMailtoHandoff(const std::string& folder, std::string_view url);

// The hand-off text of a reply from the message view: TO, TITLEREPLY and
// BODYREPLY with the message text.
std::string replyHandoffText(std::string_view from, std::string_view subject, std::string_view body);
Status writeHandoffText(const std::string& folder, std::string_view text);

// The form a hand-off text fills. Lines may end in CR LF or LF alone; the
// first unknown line ends the reading; "BODY: " and "BODYREPLY: " take the
// rest of the text ("BODYREPLY: " quoted with "> " under an "Original
// Message" line); "TITLEREPLY: " gives the subject "RE: <value>".
ComposeForm parseHandoffText(std::string_view text);

// The command line's mailto URL: the text after "mailto:" when the argument
// starts with it (any case), else nullopt.
std::optional<std::string> mailtoArgument(std::string_view argument);

// What a new compose window starts with: the hand-off file, or else the
// lowest-numbered draft; the file read is deleted. nullopt when there is
// neither. Files larger than 64 MB are not read (and stay).
std::optional<ComposeForm> readHandoff(const std::string& folder);

}  // namespace viv::composer
