#pragma once
// The COLUMN text of an account: the widths in pixels of its report list's
// columns, in column order, joined by "," ("120,220,110,60").
#include <string>
#include <string_view>
#include <vector>

namespace viv {

// Widths beyond this are not a column of a window.
inline constexpr int kMaxColumnWidth = 10000;

// The widths `defaults` with the stored text applied: the text is split at
// ","; each element that is a number 0..kMaxColumnWidth sets the width at its
// position; empty or other elements keep the default, and elements beyond the
// number of columns are ignored.
std::vector<int> columnWidthsFromText(std::string_view text, std::vector<int> defaults);

// The text stored for these widths.
std::string columnWidthsText(const std::vector<int>& widths);

}  // namespace viv
