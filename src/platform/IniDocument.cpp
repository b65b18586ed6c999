#include "platform/IniDocument.h"

#include <climits>

#include "base/Strings.h"

namespace viv {

namespace {

std::string_view trimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string unquote(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

// Values written by us never carry line breaks; a caller's CR or LF would add a line.
std::string oneLine(std::string_view v) {
    std::string r(v);
    for (char& c : r)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return r;
}

// A value as every reader sees it, and as it reads back after a save: a NUL
// ends it (these are C strings to the other readers of the files), a CR left
// inside the line is written back as a blank (see oneLine), so it counts as
// one here too, and only then are blanks and enclosing quotes stripped.
std::string readValue(std::string_view raw) {
    raw = raw.substr(0, raw.find('\0'));
    std::string v(raw);
    for (char& c : v)
        if (c == '\r')
            c = ' ';
    return unquote(trimBlanks(v));
}

// One line of settings text as the reader sees it.
struct LineView {
    std::string_view line;  // without its line end and stray CRs
    bool isSection = false;
    std::string_view section;   // the section's name, trimmed
    std::string_view key;       // trimmed; empty when the line holds no key
    std::string_view rawValue;  // the text after "=", for readValue
};

// Calls each(LineView) for every line of `text` (without its BOM).
template <class F>
void forEachLine(std::string_view text, F&& each) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        LineView v;
        v.line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        // Stray CRs before the line end are dropped too, so a value reads the same before and
        // after a save.
        while (!v.line.empty() && v.line.back() == '\r') v.line.remove_suffix(1);

        std::string_view t = trimBlanks(v.line);
        if (!t.empty() && t.front() == '[') {
            size_t close = t.find(']');
            if (close != std::string_view::npos) {
                v.isSection = true;
                v.section = trimBlanks(t.substr(1, close - 1));
                each(v);
                continue;
            }
        }
        size_t eq = v.line.find('=');
        if (eq != std::string_view::npos && !t.empty() && t.front() != ';') {
            v.key = trimBlanks(v.line.substr(0, eq));
            if (!v.key.empty())
                v.rawValue = v.line.substr(eq + 1);
        }
        each(v);
    }
}

}  // namespace

void IniDocument::forEachKey(std::string_view text, std::string_view section,
                             const std::function<void(std::string_view key, std::string value)>& each) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    enum { Before, Inside, After } state = Before;
    forEachLine(text, [&](const LineView& v) {
        if (state == After)
            return;
        if (v.isSection) {
            if (state == Inside)
                state = After;  // only the first section of the name counts
            else if (iequals(v.section, section))
                state = Inside;
            return;
        }
        if (state == Inside && !v.key.empty())
            each(v.key, readValue(v.rawValue));
    });
}

void IniDocument::Section::reindex() {
    index.clear();
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].key.empty())
            index.emplace(toLower(lines[i].key), i);
}

void IniDocument::reindexSections() {
    sectionIndex_.clear();
    for (size_t i = 0; i < sections_.size(); ++i) sectionIndex_.emplace(toLower(sections_[i].name), i);
}

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        doc.bom_ = true;
    }
    size_t firstLf = text.find('\n');
    if (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r')
        doc.eol_ = "\r\n";

    Section* current = nullptr;
    forEachLine(text, [&](const LineView& v) {
        if (v.isSection) {
            Section s;
            s.name = std::string(v.section);
            s.rawHeader = std::string(v.line);
            doc.sections_.push_back(std::move(s));
            current = &doc.sections_.back();
            return;
        }
        Line l;
        l.raw = std::string(v.line);
        if (!v.key.empty()) {
            l.key = std::string(v.key);
            l.value = readValue(v.rawValue);
        }
        if (current)
            current->lines.push_back(std::move(l));
        else
            doc.preamble_.push_back(std::move(l));
    });
    for (auto& s : doc.sections_) s.reindex();
    doc.reindexSections();
    return doc;
}

std::string IniDocument::serialize() const {
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (const auto& l : preamble_) out += l.raw + eol_;
    for (const auto& s : sections_) {
        out += s.rawHeader + eol_;
        for (const auto& l : s.lines) out += l.raw + eol_;
    }
    return out;
}

const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
    auto it = sectionIndex_.find(toLower(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniDocument::Section* IniDocument::findSection(std::string_view name) {
    auto it = sectionIndex_.find(toLower(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

bool IniDocument::hasSection(std::string_view section) const {
    return findSection(section) != nullptr;
}

bool IniDocument::hasKey(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    return s && s->index.count(toLower(key));
}

std::string IniDocument::getString(std::string_view section, std::string_view key,
                                   std::string_view def) const {
    const Section* s = findSection(section);
    if (!s)
        return std::string(def);
    auto it = s->index.find(toLower(key));
    if (it == s->index.end())
        return std::string(def);
    return s->lines[it->second].value;
}

int IniDocument::getInt(std::string_view section, std::string_view key, int def) const {
    const Section* s = findSection(section);
    if (!s)
        return def;
    auto it = s->index.find(toLower(key));
    if (it == s->index.end())
        return def;
    std::string_view v = trimBlanks(s->lines[it->second].value);
    size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        neg = v[i++] == '-';
    if (i >= v.size() || v[i] < '0' || v[i] > '9')
        return def;
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    if (n < INT_MIN)
        n = INT_MIN;
    return static_cast<int>(n);
}

void IniDocument::setString(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = findSection(section);
    if (!s) {
        Section ns;
        ns.name = oneLine(section);
        ns.rawHeader = "[" + ns.name + "]";
        sections_.push_back(std::move(ns));
        reindexSections();
        s = &sections_.back();
    }
    std::string k = oneLine(key), v = oneLine(value);
    auto it = s->index.find(toLower(k));
    if (it != s->index.end()) {
        Line& l = s->lines[it->second];
        l.value = v;
        l.raw = l.key + "=" + v;
        return;
    }
    Line l{k + "=" + v, k, v};
    // New keys go after the last key of the section, before trailing blank lines.
    size_t at = s->lines.size();
    while (at > 0 && trimBlanks(s->lines[at - 1].raw).empty()) --at;
    std::string lowerKey = toLower(k);
    s->lines.insert(s->lines.begin() + static_cast<long>(at), std::move(l));
    // Only blank lines follow the new key, so no indexed position moves: adding many keys
    // one by one stays linear.
    s->index.emplace(std::move(lowerKey), at);
}

void IniDocument::setInt(std::string_view section, std::string_view key, long long value) {
    setString(section, key, std::to_string(value));
}

void IniDocument::removeKey(std::string_view section, std::string_view key) {
    Section* s = findSection(section);
    if (!s)
        return;
    auto it = s->index.find(toLower(key));
    if (it == s->index.end())
        return;
    s->lines.erase(s->lines.begin() + static_cast<long>(it->second));
    s->reindex();
}

void IniDocument::removeSection(std::string_view section) {
    std::string lower = toLower(section);
    std::erase_if(sections_, [&](const Section& s) { return toLower(s.name) == lower; });
    reindexSections();
}

void IniDocument::removeKeysIf(std::string_view section, const std::function<bool(std::string_view)>& drop) {
    Section* s = findSection(section);
    if (!s)
        return;
    std::erase_if(s->lines, [&](const Line& l) { return !l.key.empty() && drop(l.key); });
    s->reindex();
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> out;
    const Section* s = findSection(section);
    if (!s)
        return out;
    for (const auto& l : s->lines)
        if (!l.key.empty())
            out.push_back(l.key);
    return out;
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> out;
    for (const auto& s : sections_) out.push_back(s.name);
    return out;
}

}  // namespace viv
