/*
 * Maps a CheckError code to the text the report page shows, and falls back to the generic
 * "Operation failed." for any code outside the table.
 */
#include "base/CheckError.h"

namespace viv {

const char* checkErrorText(int code) {
    static const char* const kTexts[] = {
        "",
        "Could not connect.",
        "Could not connect.",
        "Incorrect user ID.",
        "Incorrect password.",
        "Failed to logon.",
        "Failed to get mail ID.",
        "Incorrect mail information.",
        "Failed to retrieve mail.",
        "Failed to delete mail.",
        "Failed to get mail amount.",
        "Failed to get mail information.",
        "Failed to delete mail.",
        "Operation failed.",
        "Refered invalid memory address.",
        "The server is overloaded.",
        "Could not find webmail Rule(*.rul) file.",
    };
    // The table is indexed by code, so its order must follow the CheckError values. Negative or
    // too-large codes fall back instead of reading past the table.
    if (code >= 0 && code < static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return kTexts[code];
    return "Operation failed.";
}

}  // namespace viv
