#pragma once
// The subject-word spam test.
#include <string_view>

namespace viv {

// True when the (decoded) subject contains one of the comma-separated words
// of spamText, letter case ignored on both sides. Words keep their blanks;
// the first empty word ends the list, and a word made only of blanks is
// ignored (it would otherwise match nearly every subject). An empty subject
// is never spam.
bool IsSpam(std::string_view subject, std::string_view spamText);

}  // namespace viv
