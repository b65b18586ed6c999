#pragma once
// The settings-file text model with the semantics both programs rely on:
// section and key names compare without regard to ASCII case and the first
// match wins; blanks around "=" are trimmed and one pair of enclosing double
// quotes is stripped from a value; CRLF or LF line ends; a missing key reads as
// the caller's default. Lines it does not understand (comments, text without
// "=") are kept as they were, so a save never loses them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace viv {

class IniDocument {
  public:
    static IniDocument parse(std::string_view text);
    // The keys of the first section named `section` in `text`, in file order,
    // duplicates included, each with its value as getString reads it; without
    // building a document, for files too large to model line by line.
    static void forEachKey(std::string_view text, std::string_view section,
                           const std::function<void(std::string_view key, std::string value)>& each);
    std::string serialize() const;

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    // The value, or def when the section or key is absent.
    std::string getString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // The leading decimal number of the value (optional sign; "12x" reads 12),
    // def when absent or not a number; clamped to the int range.
    int getInt(std::string_view section, std::string_view key, int def) const;

    // Sets a key, adding the section at the end and the key at the end of the
    // section when they are missing.
    void setString(std::string_view section, std::string_view key, std::string_view value);
    void setInt(std::string_view section, std::string_view key, long long value);
    // Deletes the first matching key (the "null value" write).
    void removeKey(std::string_view section, std::string_view key);
    // Deletes every section of that name with its lines (the "null key" write).
    void removeSection(std::string_view section);
    // Deletes every key of the first matching section for which drop(key) is
    // true, in one pass; other lines stay where they are.
    void removeKeysIf(std::string_view section, const std::function<bool(std::string_view)>& drop);

    // Key names of the first matching section, in file order.
    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::string> sectionNames() const;

  private:
    struct Line {
        std::string raw;  // exact text for lines kept as they were
        std::string key;  // empty for lines that are not key=value
        std::string value;
    };
    struct Section {
        std::string name;
        std::string rawHeader;
        std::vector<Line> lines;
        std::unordered_map<std::string, size_t> index;  // lower-case key -> first line
        void reindex();
    };

    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
    void reindexSections();

    std::vector<Line> preamble_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;  // lower-case name -> first section
    std::string eol_ = "\n";
    // A leading byte-order mark is written back, so that a second one behind
    // it never becomes the start of the file on the next read.
    bool bom_ = false;
};

}  // namespace viv
