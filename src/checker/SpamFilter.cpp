/*
 * Upper-cases the subject once, then walks spamText one comma-separated word at a time and reports
 * spam on the first word found, upper-cased, inside it.
 */
#include "checker/SpamFilter.h"

#include "base/Strings.h"

namespace viv {

bool IsSpam(std::string_view subject, std::string_view spamText) {
    if (subject.empty())
        return false;
    std::string upper = toUpper(subject);
    size_t pos = 0;
    // Looping while pos <= size also reads the word after the last comma; a text ending in a
    // comma, or an empty one, leaves an empty final word, which ends the test.
    while (pos <= spamText.size()) {
        size_t comma = spamText.find(',', pos);
        if (comma == std::string_view::npos)
            comma = spamText.size();
        std::string_view word = spamText.substr(pos, comma - pos);
        if (word.empty())
            return false;
        if (word.find_first_not_of(" \t") != std::string_view::npos &&
            upper.find(toUpper(word)) != std::string::npos)
            return true;
        pos = comma + 1;
    }
    return false;
}

}  // namespace viv
