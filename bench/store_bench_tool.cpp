// Helper of bench/store_bench.sh: makes the mail corpus and the large
// mailbox, and runs one compaction reporting its peak memory.
//   store_bench_tool corpus <folder> <count>      dwnld<n>.eml files
//   store_bench_tool bigbox <folder> <bytes>       box.hdx/.hdb with every other
//                                                  mail deleted, and survivors.bin
//   store_bench_tool compact <index path>          compacts; prints peak RSS (KiB)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "store/CompactMailbox.h"
#include "store/MailboxFile.h"

namespace {

// A fixed seed makes each run draw the same sequence, so the same arguments give the same mails
// and the same deleted flags every time.
std::mt19937 gRandom(20240601);

std::string text(size_t bytes) {
    static const char* words[] = {"mail",
                                  "report",
                                  "meeting",
                                  "tomorrow",
                                  "invoice",
                                  "project",
                                  "the",
                                  "and",
                                  "\xed\x95\x9c\xea\xb8\x80",
                                  "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c",
                                  "schedule"};
    std::string s;
    // Whole words are appended until the size is reached, so the text can overshoot `bytes` by one
    // word and its separator; about one separator in twelve is a CRLF.
    while (s.size() < bytes) {
        s += words[gRandom() % (sizeof words / sizeof *words)];
        s += (gRandom() % 12 == 0) ? "\r\n" : " ";
    }
    return s;
}

std::string base64Lines(size_t bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    // Only whole 78-byte lines (76 characters plus CRLF) are added, so the result is the first
    // multiple of 78 at or above `bytes`; zero gives an empty string.
    while (s.size() < bytes) {
        for (int i = 0; i < 76; ++i) s.push_back(alphabet[gRandom() % 64]);
        s += "\r\n";
    }
    return s;
}

std::string mail(int i) {
    std::string h =
        "Return-Path: <sender@example.com>\r\n"
        "Received: from mx.example.com (mx.example.com [192.0.2.1])\r\n\tby mail.example.org with ESMTP; "
        "Tue, 5 Mar 2024 14:07:09 +0900\r\n"
        "From: =?utf-8?B?7ZmN6ri464+Z?= <sender@example.com>\r\n"
        "To: a@example.org\r\n"
        "Subject: =?utf-8?B?67O06rOg7ISc?= " +
        std::to_string(i) +
        "\r\n"
        "Date: Tue, 5 Mar 2024 14:07:09 +0900\r\nMIME-Version: 1.0\r\n";
    // One mail in six (i = 5, 11, 17, ...) is multipart, with 1500 to 5499 bytes of text and a
    // base64 part of 20000 to 199999 bytes. The others are plain text of 2000 to 11999 bytes.
    switch (i % 6) {
        case 5:
            return h +
                   "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
                   "text/plain\r\n\r\n" +
                   text(1500 + gRandom() % 4000) +
                   "\r\n--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                   base64Lines(20000 + gRandom() % 180000) + "--b--\r\n";
        default:
            return h + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text(2000 + gRandom() % 10000);
    }
}

int corpus(const std::string& folder, int count) {
    for (int i = 1; i <= count; ++i) {
        // Write failures are not checked, and a count of zero or less writes no files.
        std::ofstream(folder + "/dwnld" + std::to_string(i) + ".eml", std::ios::binary) << mail(i);
    }
    return 0;
}

int bigbox(const std::string& folder, long long bytes) {
    viv::store::MailboxFile box;
    if (!box.createPair(folder + "/box.hdx", false))
        return 1;
    std::ofstream survivors(folder + "/survivors.bin", std::ios::binary);
    // The loop stops only once the data end reaches `bytes`, so the box can exceed the target by
    // the size of the last mail.
    for (int i = 1; box.dataEnd() < bytes; ++i) {
        std::string m = mail(i);
        viv::store::MailRecord r;
        r.setSubject("mail " + std::to_string(i));
        // Each mail is flagged deleted with even odds. This draw is interleaved with the draws
        // inside mail(), so both depend on the same shared sequence.
        r.deleted = gRandom() % 2;
        if (!box.appendMailBytes(m, r))
            return 1;
        // survivors.bin receives the raw bytes of each kept mail in append order, with no
        // separator between them.
        if (!r.deleted)
            survivors << m;
    }
    return box.commit() ? 0 : 1;
}

int compact(const std::string& index) {
    viv::Status st = viv::store::compactPair(index);
    // getrusage is read after compactPair returns, so ru_maxrss is the peak of the whole process,
    // including the compaction.
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "peak RSS %ld KiB\n", u.ru_maxrss);
    return st ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Commands are matched on the exact argument count. atoi and atoll turn non-numeric text into
    // 0 instead of failing.
    if (argc == 4 && std::string(argv[1]) == "corpus")
        return corpus(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "bigbox")
        return bigbox(argv[2], std::atoll(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "compact")
        return compact(argv[2]);
    std::fprintf(stderr, "usage: store_bench_tool corpus DIR N | bigbox DIR BYTES | compact INDEX\n");
    return 2;
}
