/*
 * Converts an account's column widths between the stored comma text and a vector. Reading lays the
 * valid elements over the caller's defaults; writing joins the numbers with commas.
 */
#include "checker/ColumnWidths.h"

#include "base/Strings.h"

namespace viv {

std::vector<int> columnWidthsFromText(std::string_view text, std::vector<int> defaults) {
    size_t column = 0, pos = 0;
    // Only as many elements as there are columns are looked at, however long the text.
    while (column < defaults.size() && pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string_view element = text.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
        auto width = parseInt64(trimView(element));
        // For example, "150,abc,90" over {120,220,110,60} gives {150,220,90,60}; a negative value
        // or one above 10000 also keeps its default.
        if (width && *width >= 0 && *width <= kMaxColumnWidth)
            defaults[column] = static_cast<int>(*width);
        ++column;
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    return defaults;
}

std::string columnWidthsText(const std::vector<int>& widths) {
    std::string text;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(widths[i]);
    }
    return text;
}

}  // namespace viv
