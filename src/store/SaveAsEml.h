#pragma once
// Exporting stored mails as ".eml" files.
#include <string>
#include <vector>

#include "store/MailboxLock.h"
#include "store/MailboxPrompter.h"

namespace viv::store {

// The file name a subject gives: backslash, "/", "?", "|", double quotes and
// control characters become a blank, ":" becomes "_", "*" is dropped, "<"
// and ">" become "{" and "}"; an empty result is "mail".
std::string emlFileNameFor(const std::string& subject);

// Writes each record's mail to "<folder>/<name>.eml", or "<name>(1).eml" up
// to "(9999)" when taken; files are created exclusively, never overwritten.
// Messages: "Failed to read mail list.", "Could not save the file %s.eml.",
// "Failed to open temp file.", "Failed to find mail data.". Returns the
// paths written.
std::vector<std::string> saveMailsAsEml(const std::string& indexPath, const std::vector<int>& numbers,
                                        const std::string& folder, MailboxPrompter& ui);

// The Save as Eml... command: nothing without a selection or when unlocking
// fails; otherwise saveMailsAsEml.
std::vector<std::string> saveSelectedAsEml(const std::string& indexPath, const std::vector<int>& numbers,
                                           const std::string& folder, const MailboxLock& lock,
                                           MailboxPrompter& ui);

}  // namespace viv::store
