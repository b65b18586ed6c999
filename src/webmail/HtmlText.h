#pragma once
// Text helpers that cut values out of web pages without parsing HTML into a
// tree: a literal finder taken from a rule, then what follows it up to a
// delimiter. Every helper scans each byte a bounded number of times, never
// fails, and returns the empty text where nothing is found. Text is bytes in
// the local code page; case folding is ASCII-only.
#include <string>
#include <string_view>

namespace viv::webmail {

// Position of the first case-insensitive match of pattern at or after start, or -1.
long FindNoCase(std::string_view text, std::string_view pattern, size_t start = 0);

// Position of the first exact match at or after start, or npos; like
// std::string_view::find, but linear in the text whatever the pattern (rule
// texts are searched for in site pages, and both may be hostile).
size_t FindExact(std::string_view text, std::string_view pattern, size_t start = 0);

// The value after finder: a quoted value after "name=", the text up to a
// closing quote when the finder ends with one, the text up to the closing
// tag when the finder is a tag ("<title>"), else the text up to a blank, "&"
// (unless "&gt;", "&lt;" or "&nbsp;"), quote, "<", ">" or line end. Trimmed.
std::string FindValue(std::string_view text, std::string_view finder);

// A URL-like value after finder, quotes skipped, up to the next quote (or
// ">"), with blanks and line breaks removed and "&amp;" turned into "&".
std::string FindUrl(std::string_view text, std::string_view finder);

// The double-quoted value that holds text (case-sensitive).
std::string FindQuoted(std::string_view page, std::string_view text);

// The href of the "<a href=" tag that holds text, or of the tag just before
// the one that holds it (case-insensitive search).
std::string FindLinkHref(std::string_view page, std::string_view text);

// Finds finder (case-sensitive); the key runs from its end up to the next
// quote, apostrophe, "&" or blank (empty when none follows). False when the
// finder is absent.
bool FindDownKey(std::string_view page, std::string_view finder, std::string& key);

// Removes "<script>" ... "</script>" blocks (exact tag, any case) and then
// "<!--" ... "-->" comments.
std::string StripScriptsAndComments(std::string_view text);

// Drops every "<...>" (an unclosed "<" drops the rest), trims, removes one
// trailing and one leading double quote, trims again.
std::string StripTags(std::string_view text);

// Undoes %-escapes ("%25" first becomes "%"); "%00" stays. decoded tells
// whether any escape was undone.
std::string PercentDecode(std::string_view text, bool* decoded = nullptr);

// PercentDecode, then "&amp;", "&nbsp;", "&quot;", "&gt;" and "&lt;" in that
// order; trimmed when trim. Returns whether PercentDecode decoded something.
bool DecodeText(std::string& text, bool trim);

// Replaces "&#NNN;" and "&#xHH;" by the character in the local code page;
// NUL, control characters, surrogates and characters the code page lacks
// are dropped; malformed references stay as they are.
std::string DecodeNumericEntities(std::string_view text);

// UTF-8 to the local code page; invalid bytes and missing characters become "?".
std::string Utf8ToAnsi(std::string_view text);

// Letters, digits and "-_.~" kept; every other byte as "%XX" (upper case).
std::string EscapeUrl(std::string_view text);

// Five character entities (&amp; &lt; &gt; &quot; &#39;/&apos;) decoded, as a
// browser reads an attribute value.
std::string DecodeCharEntities(std::string_view text);

// Text made safe inside an HTML attribute value or element text.
std::string EscapeHtml(std::string_view text);

}  // namespace viv::webmail
