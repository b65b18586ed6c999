#pragma once
// Unsent mails kept as drafts "smdata<n>.txt" (n from 0 to 29), in the
// hand-off line format; the next compose window takes the lowest one.
#include <string>

#include "base/Result.h"
#include "composer/ComposeForm.h"

namespace viv::composer {

inline constexpr int kDraftSlots = 30;

std::string draftPath(const std::string& folder, int slot);

// The draft text: "TO: ", "TITLE: ", "ATTACH: " lines for the fields that
// are not empty (made single-line) and "BODY: " with the body, last and
// without a line end.
std::string draftText(const ComposeForm& form);

// Saves the form in the lowest free slot, claimed exclusively so that two
// windows never share one. Errors (the window keeps its content):
// "There is no data to save." for an empty form, "Exceeded maximum number of
// temporary mail." when all slots are taken, "Could not save the mail
// temporarily." when the file cannot be written (nothing is left behind).
// Returns the slot.
Result<int> saveDraft(const std::string& folder, const ComposeForm& form);

}  // namespace viv::composer
