#pragma once
// Starting programs and opening documents, without a shell.
#include <string>
#include <vector>

#include "base/Result.h"

namespace viv {

// Ignores SIGPIPE process-wide: a peer that closes a socket must give an
// error from send(), not end the program. Call once at start.
void ignoreSigpipe();

// Starts `program` (a path, or a name looked up in PATH) with the arguments as
// a list. wait=true waits and returns its exit status (128+signal when
// killed); wait=false returns the child's pid. A program that cannot be found
// or started gives "Could not find <program>.".
Result<int> startProgram(const std::string& program, const std::vector<std::string>& args, bool wait);

// Opens a document, folder or URL in the user's default application
// (xdg-open), not waiting for it. A local path that does not exist, or no
// xdg-open, gives "Could not find <target>.".
Status openDocument(const std::string& target);

}  // namespace viv
