/*
 * Checks the line-end round trip. toEditorText turns CRLF, a lone CR and a lone LF each into LF,
 * so "\r\r\n" becomes two breaks. fromEditorText writes every LF back as CRLF.
 */
#include <gtest/gtest.h>

#include "composer/EditorText.h"

namespace viv::composer {
namespace {

TEST(EditorText, LineEndsBetweenFilesAndEditors) {
    const struct {
        const char* file;
        const char* editor;
        const char* back;
    } cases[] = {
        {"", "", ""},
        {"a\r\nb", "a\nb", "a\r\nb"},
        {"a\nb", "a\nb", "a\r\nb"},
        {"a\rb", "a\nb", "a\r\nb"},
        {"a\r\n\r\n", "a\n\n", "a\r\n\r\n"},
        {"\r\r\n", "\n\n", "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toEditorText(c.file), c.editor) << c.file;
        EXPECT_EQ(fromEditorText(c.editor), c.back) << c.file;
    }
}

}  // namespace
}  // namespace viv::composer
