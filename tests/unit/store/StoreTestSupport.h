/*
 * Reads and writes the mailbox index format byte by byte. An index file is a 16-byte header, whose
 * first four bytes are a little-endian record count, followed by 240-byte records. readIndex and
 * liveMails decode what the store wrote, and liveMails pairs each live record with its slice of
 * the .hdb data file. header and rawRecord let a test write hand-made or damaged index files.
 * ScriptedPrompter stands in for the user: it records every message, question and password prompt,
 * answers every question with answerYes and hands out queued passwords in order.
 */
#pragma once
// Helpers of the mailbox tests: a reader of index files written from the
// file layout alone (it shares no code with the writer), mailbox builders and
// a scripted prompter.
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/MailboxPrompter.h"
#include "testing/TempDir.h"

namespace viv::store::test {

// Builds the value least significant byte first, so bytes 01 00 00 00 give 1. Casting to uint8_t
// before widening keeps a byte of 0x80 or more from sign-extending over the higher bytes. Bytes at
// through at+3 must lie inside b.
inline int32_t le32(const std::string& b, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
}

// Does the reverse of le32: -1 becomes four 0xFF bytes, and 1 becomes 01 00 00 00.
inline std::string le32Bytes(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}

struct RawRecord {
    int32_t number;
    std::string date, party, subject;
    uint8_t attach;
    int32_t offset, size;
    uint8_t deleted, html, status;
};

// Cuts a fixed-width field at its first NUL. A field with no NUL keeps all len bytes, because find
// returns npos and substr then takes everything.
inline std::string cstr(const std::string& b, size_t at, size_t len) {
    std::string f = b.substr(at, len);
    return f.substr(0, f.find('\0'));
}

// The records an index file's header counts.
inline std::vector<RawRecord> readIndex(const std::string& bytes) {
    std::vector<RawRecord> out;
    // Input shorter than the header yields no records.
    if (bytes.size() < 16)
        return out;
    int32_t count = le32(bytes, 0);
    // Stops at the header's count or at the last whole record, whichever comes first. A count of 3
    // over 500 bytes gives 2 records, since 16+2*240=496 fits but 16+3*240=736 does not. A count
    // of zero or less gives none.
    for (int32_t i = 0; i < count && 16 + (i + 1) * 240 <= static_cast<int64_t>(bytes.size()); ++i) {
        size_t at = 16 + static_cast<size_t>(i) * 240;
        // Field offsets within a record: number 0, date 4 (20 bytes), party 24 (100), subject 124
        // (100), attach 224, offset 228, size 232, deleted 236, html 237, status 238.
        out.push_back(RawRecord{le32(bytes, at), cstr(bytes, at + 4, 20), cstr(bytes, at + 24, 100),
                                cstr(bytes, at + 124, 100), static_cast<uint8_t>(bytes[at + 224]),
                                le32(bytes, at + 228), le32(bytes, at + 232),
                                static_cast<uint8_t>(bytes[at + 236]), static_cast<uint8_t>(bytes[at + 237]),
                                static_cast<uint8_t>(bytes[at + 238])});
    }
    return out;
}

// The length argument keeps the tag's trailing NUL, so the count plus 12 tag bytes make the 16
// header bytes that readIndex skips.
inline std::string header(int32_t count) {
    return le32Bytes(count) + std::string("MailboxFile\0", 12);
}

// A 240-byte record made by hand.
inline std::string rawRecord(int32_t number, const std::string& subject, int32_t offset, int32_t size,
                             uint8_t deleted = 0) {
    // Fields not set here (date, party, attach, html) stay zero. The subject must fit in its 100
    // bytes to stay out of the attach byte.
    std::string r(240, '\0');
    r.replace(0, 4, le32Bytes(number));
    r.replace(124, subject.size(), subject);
    r.replace(228, 4, le32Bytes(offset));
    r.replace(232, 4, le32Bytes(size));
    r[236] = static_cast<char>(deleted);
    r[238] = 3;
    return r;
}

// The mails of a pair as (subject, data) for the counted, not deleted records.
inline std::vector<std::pair<std::string, std::string>> liveMails(const TempDir& dir,
                                                                  const std::string& stem) {
    std::string index = dir.read(stem + ".hdx");
    std::string data = dir.read(stem + ".hdb");
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : readIndex(index)) {
        if (r.deleted)
            continue;
        // A record whose offset or size is negative, or reaches past the data file, yields "<out
        // of range>" rather than throwing, so a test can compare it like any other body.
        std::string body =
            r.offset >= 0 && r.size >= 0 && static_cast<size_t>(r.offset) + r.size <= data.size()
                ? data.substr(static_cast<size_t>(r.offset), static_cast<size_t>(r.size))
                : std::string("<out of range>");
        out.emplace_back(r.subject, body);
    }
    return out;
}

// Builds a minimal CRLF message with a fixed Date header; only the subject, sender and body vary.
inline std::string mailText(const std::string& subject, const std::string& from = "Ann <ann@example.org>",
                            const std::string& body = "Hello.\r\n") {
    return "From: " + from + "\r\nSubject: " + subject + "\r\nDate: Tue, 3 Mar 2020 10:20:30 +0000\r\n\r\n" +
           body;
}

class ScriptedPrompter : public MailboxPrompter {
  public:
    void show(const std::string& text, MessageIcon icon) override { shown.emplace_back(text, icon); }
    bool ask(const std::string& text, MessageIcon icon) override {
        asked.emplace_back(text, icon);
        return answerYes;
    }
    // Each call takes the next queued answer. A queued nullopt and an empty queue both return
    // nullopt.
    std::optional<std::string> askPassword(const std::string& prompt) override {
        prompts.push_back(prompt);
        if (passwords.empty())
            return std::nullopt;
        auto p = passwords.front();
        passwords.pop_front();
        return p;
    }
    // Keeps only the texts in showing order and drops the icons.
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> t;
        for (auto& s : shown) t.push_back(s.first);
        return t;
    }

    bool answerYes = true;
    std::deque<std::optional<std::string>> passwords;
    std::vector<std::pair<std::string, MessageIcon>> shown;
    std::vector<std::pair<std::string, MessageIcon>> asked;
    std::vector<std::string> prompts;
};

}  // namespace viv::store::test
