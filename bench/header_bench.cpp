// Header decoding and date parsing against GMime, on one generated set of
// real-shaped headers: RFC 2047 words in UTF-8, EUC-KR and ISO-2022-JP (B and
// Q forms, split over folded lines), several Received lines, and dates in the
// shapes mail software writes. At the end the rates are printed as ratios
// (ours / GMime) with the goals next to them.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Codepage.h"
#include "mail/HeaderWords.h"
#include "mail/MailDate.h"
#include "mail/MailText.h"

namespace {

// Name tables indexed by pick results: seven weekdays, twelve months and seven zone names for the
// named-zone layout.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kZoneNames[] = {"GMT", "UT", "EST", "EDT", "PST", "CET", "JST"};

// Draws every field before choosing one of eight layouts, so a given generator state always yields
// the same text. The day is 1 to 28, which is valid in every month, and the year is 1998 to 2027.
// The zone is 0 to 12 hours and 0, 15, 30 or 45 minutes; for example zh 9, pick(4) 2 and sign '+'
// give "+0930".
std::string dateText(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int day = 1 + pick(28), month = pick(12), year = 1998 + pick(30);
    const int h = pick(24), m = pick(60), s = pick(60);
    const int zh = pick(13), zm = pick(4) * 15;
    const char sign = pick(2) ? '+' : '-';
    char buf[128];
    // pick(8) gives 0 to 7, and default takes 7. The layouts cover a numeric zone, a zone with a
    // comment, no weekday with a named zone, a two-digit year, an unpadded hour with -0000, and no
    // weekday with a numeric zone.
    switch (pick(8)) {
        case 0:
            std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", kWeekdays[pick(7)],
                          day, kMonths[month], year, h, m, s, sign, zh, zm);
            break;
        case 1:
            std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d +0900 (KST)", kWeekdays[pick(7)],
                          day, kMonths[month], year, h, m, s);
            break;
        case 2:
            std::snprintf(buf, sizeof buf, "%d %s %04d %02d:%02d:%02d %s", day, kMonths[month], year, h, m, s,
                          kZoneNames[pick(7)]);
            break;
        case 3:
            std::snprintf(buf, sizeof buf, "%s, %d %s %02d %02d:%02d:%02d %c%02d%02d", kWeekdays[pick(7)],
                          day, kMonths[month], year % 100, h, m, s, sign, zh, zm);
            break;
        case 4:
            // %d leaves the hour unpadded, as in "7:05:09".
            std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %d:%02d:%02d -0000", kWeekdays[pick(7)], day,
                          kMonths[month], year, h, m, s);
            break;
        case 5:
            std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0100 (CET)", kWeekdays[pick(7)],
                          day, kMonths[month], year, h, m, s);
            break;
        case 6:
            std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d %c%02d%02d", day, kMonths[month],
                          year, h, m, s, sign, zh, zm);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d -0500 (EST)", kWeekdays[pick(7)],
                          day, kMonths[month], year, h, m, s);
            break;
    }
    // snprintf stops at 128 bytes, and the longest layout, with a weekday and a zone comment, is
    // under 40 characters.
    return buf;
}

// One phrase as an encoded word in the given charset and form.
std::string encodedWord(const std::string& utf8, const char* charset, bool qForm) {
    // The phrase is first turned into the target charset's bytes, and the B or Q payload is built
    // from those bytes.
    std::string bytes = viv::convertLossy(utf8, "UTF-8", charset);
    // The result has the form "=?charset?B?payload?=" or "=?charset?Q?payload?=".
    std::string out = std::string("=?") + charset + (qForm ? "?Q?" : "?B?");
    if (!qForm) {
        out += viv::encodeBase64(bytes);
    } else {
        static const char hex[] = "0123456789ABCDEF";
        for (unsigned char c : bytes) {
            // In the Q form a space becomes '_'. Printable ASCII stays as it is, except '=', '?'
            // and '_', which have a meaning inside an encoded word.
            if (c == ' ') {
                out += '_';
            } else if (c < 0x80 && c > 0x20 && c != '=' && c != '?' && c != '_') {
                out += static_cast<char>(c);
            } else {
                // Every other byte becomes '=' and two uppercase hex digits. For example, UTF-8
                // 'ü' is the bytes C3 BC and becomes "=C3=BC".
                out += '=';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out + "?=";
}

const char* const kKorean[] = {"안녕하세요 회의 일정 안내", "주간 보고서 제출", "새해 복 많이 받으세요",
                               "견적서 송부"};
const char* const kJapanese[] = {"会議のお知らせ", "お見積りの件", "明日の打ち合わせについて",
                                 "請求書送付のご案内"};
const char* const kLatin[] = {"Grüße aus München", "Réunion de l'équipe", "Łódź – plan", "Über die Straße"};
const char* const kPlain[] = {"Weekly report", "Re: lunch tomorrow?", "Your order has shipped",
                              "Meeting notes"};
const char* const kNames[] = {"김철수", "山田太郎", "Jürgen Müller", "Alice Example"};

struct Sample {
    std::string header;      // the whole header block and a short body
    std::string rawSubject;  // the Subject value as it stands (folded), for GMime's decoder
    std::string rawFrom;
    std::string date;
};

// kind picks the Subject, one case in six each. Case 0 is plain ASCII. Case 1 is Korean in UTF-8
// and case 2 is Korean in EUC-KR, both B form. Case 3 is Japanese in ISO-2022-JP and case 4 is
// Japanese in UTF-8, both B form. Case 5 is Latin text in UTF-8, Q form.
Sample makeSample(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Sample s;
    s.date = dateText(rng);
    std::string subject;
    const int kind = pick(6);
    if (kind == 0) {
        subject = kPlain[pick(4)];
    } else {
        const char* charset = kind == 1   ? "UTF-8"
                              : kind == 2 ? "EUC-KR"
                              : kind == 3 ? "ISO-2022-JP"
                                          : "UTF-8";
        const char* text = kind == 1 || kind == 2 ? kKorean[pick(4)]
                           : kind == 3            ? kJapanese[pick(4)]
                           : kind == 4            ? kJapanese[pick(4)]
                                                  : kLatin[pick(4)];
        const bool q = kind == 5;
        subject = encodedWord(text, charset, q);
        // Half the encoded subjects get a second word on a folded continuation line ("\r\n ").
        // Kind 2 adds EUC-KR Korean and the others add UTF-8 Latin text, in the same B or Q form
        // as the first word.
        if (pick(2))
            subject += "\r\n " + encodedWord(kind == 2 ? kKorean[pick(4)] : kLatin[pick(4)],
                                             kind == 2 ? "EUC-KR" : "UTF-8", q);
    }
    // The From name is Korean in EUC-KR or UTF-8 for who 0, Japanese in ISO-2022-JP for who 1, and
    // a Latin name in the Q form for who 2. For who 3 it is a plain ASCII name that is not
    // encoded.
    const int who = pick(4);
    const char* fromCharset = who == 0 ? (pick(2) ? "EUC-KR" : "UTF-8") : who == 1 ? "ISO-2022-JP" : "UTF-8";
    s.rawFrom = (who == 3 ? std::string("Alice Example") : encodedWord(kNames[who], fromCharset, who == 2)) +
                " <user" + std::to_string(pick(1000)) + "@example.org>";
    s.rawSubject = subject;
    // The same date text appears in both Received lines and in Date. Message-ID and the boundary
    // take fresh generator values, so no two samples share them.
    s.header =
        "Return-Path: <bounce@example.org>\r\n"
        "Received: from mx.example.org (mx.example.org [192.0.2.1])\r\n"
        "\tby mail.example.net (Postfix) with ESMTPS id 4F2A1B3C4D\r\n"
        "\tfor <user@example.net>; " +
        s.date +
        "\r\n"
        "Received: from [10.0.0.7] (unknown [198.51.100.23])\r\n"
        "\tby mx.example.org with ESMTPSA id abc123\r\n"
        "\t; " +
        s.date +
        "\r\n"
        "Message-ID: <" +
        std::to_string(rng()) +
        "@example.org>\r\n"
        "Date: " +
        s.date +
        "\r\n"
        "From: " +
        s.rawFrom +
        "\r\n"
        "To: user@example.net\r\n"
        "Subject: " +
        subject +
        "\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed;\r\n boundary=\"----=_Part_" +
        std::to_string(rng()) +
        "\"\r\n"
        "X-Mailer: Example Mailer 1.0\r\n"
        "\r\n"
        "This is a multi-part message in MIME format.\r\n";
    return s;
}

struct Corpus {
    std::vector<Sample> samples;
    std::vector<std::string> dates;
    Corpus() {
        // A fixed seed gives every run and every benchmark the same 2000 samples and 4000 dates.
        // 2000 samples is also the largest header argument.
        std::mt19937 rng(20260101);
        for (int i = 0; i < 2000; ++i) samples.push_back(makeSample(rng));
        for (int i = 0; i < 4000; ++i) dates.push_back(dateText(rng));
    }
};

const Corpus& corpus() {
    // The corpus is built once on the first call, and C++ makes that initialisation thread-safe.
    static Corpus c;
    return c;
}

void BM_Dates_Ours(benchmark::State& state) {
    const auto& dates = corpus().dates;
    for (auto _ : state) {
        int64_t sum = 0;
        // The parsed values are summed and passed to DoNotOptimize, so the compiler cannot drop
        // the parsing.
        for (const auto& d : dates) sum += viv::ParseMailDate(d);
        benchmark::DoNotOptimize(sum);
    }
    // Items are dates, so items per second is dates parsed per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dates.size()));
}

void BM_Dates_GMime(benchmark::State& state) {
    const auto& dates = corpus().dates;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& d : dates) {
            GDateTime* t = g_mime_utils_header_decode_date(d.c_str());
            // A null result, which is a date GMime cannot read, adds nothing. Every returned
            // GDateTime is released inside the timed loop, just as our side pays for its own work.
            if (t) {
                sum += g_date_time_to_unix(t);
                g_date_time_unref(t);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dates.size()));
}

// Ours: find Subject and From in the fetched text (as MailText::GetHeader
// does), unfold, decode.
void BM_Headers_Ours(benchmark::State& state) {
    const auto& all = corpus().samples;
    // The benchmark argument sets how many samples are read, capped at the corpus size: Arg(2000)
    // reads all 2000.
    const size_t count = std::min(all.size(), static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        size_t total = 0;
        for (size_t n = 0; n < count; ++n) {
            const Sample& s = all[n];
            // Our side searches the whole header block for each field, so finding the header is
            // part of what is timed.
            std::string subject = viv::messageHeaderValue(s.header, "Subject");
            std::string from = viv::messageHeaderValue(s.header, "From");
            viv::decodeHeaderWordsInPlace(subject);
            viv::decodeHeaderWordsInPlace(from);
            total += subject.size() + from.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

// GMime: given the two values already cut out of the header (a head start),
// unfold and decode them.
void BM_Headers_GMime(benchmark::State& state) {
    const auto& all = corpus().samples;
    const size_t count = std::min(all.size(), static_cast<size_t>(state.range(0)));
    // The default parser options are fetched once, outside the timed loop.
    GMimeParserOptions* options = g_mime_parser_options_get_default();
    for (auto _ : state) {
        size_t total = 0;
        for (size_t n = 0; n < count; ++n) {
            const Sample& s = all[n];
            for (const std::string* raw : {&s.rawSubject, &s.rawFrom}) {
                // Both returned strings are newly allocated and freed with g_free after their
                // length is counted.
                char* unfolded = g_mime_utils_header_unfold(raw->c_str());
                char* text = g_mime_utils_header_decode_text(options, unfolded);
                total += std::strlen(text);
                g_free(text);
                g_free(unfolded);
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

// GMime reading the whole header block as a message and asking for the
// decoded subject and sender, for context.
void BM_Headers_GMimeParser(benchmark::State& state) {
    const auto& all = corpus().samples;
    const size_t count = std::min(all.size(), static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        size_t total = 0;
        for (size_t n = 0; n < count; ++n) {
            const Sample& s = all[n];
            // A new stream and parser are made for each sample. If parsing fails, the message is
            // null, but the parser and stream are still released.
            GMimeStream* stream = g_mime_stream_mem_new_with_buffer(s.header.data(), s.header.size());
            GMimeParser* parser = g_mime_parser_new_with_stream(stream);
            GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
            if (message) {
                const char* subject = g_mime_message_get_subject(message);
                InternetAddressList* from = g_mime_message_get_from(message);
                char* fromText = internet_address_list_to_string(from, nullptr, FALSE);
                total += (subject ? std::strlen(subject) : 0) + (fromText ? std::strlen(fromText) : 0);
                g_free(fromText);
                g_object_unref(message);
            }
            g_object_unref(parser);
            g_object_unref(stream);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

BENCHMARK(BM_Dates_Ours);
BENCHMARK(BM_Dates_GMime);
// 200 headers (about 160 KB) stay in the core's cache, as a header just
// received from the server does; 2000 (1.6 MB) have to come from memory.
BENCHMARK(BM_Headers_Ours)->Arg(200)->Arg(2000);
// Uses the same two sizes as ours, so printRatio can pair "/200" with "/200" and "/2000" with
// "/2000".
BENCHMARK(BM_Headers_GMime)->Arg(200)->Arg(2000);
BENCHMARK(BM_Headers_GMimeParser)->Arg(200)->Arg(2000);

// Prints as usual and keeps each benchmark's items per second for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    // Each run's name is stored as function_name plus "/" and its args, for example
    // "BM_Headers_Ours/200", which are the keys printRatio looks up.
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        // With repetitions the median wins over the single runs.
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it == r.counters.end())
                continue;
            // With --benchmark_report_aggregates_only, only aggregates arrive, so the median is
            // kept and the mean and the spread are skipped. A run without repetitions arrives as
            // an iteration run and is kept as it is.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            if (median || r.run_type == Run::RT_Iteration)
                rates[name] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

// Nothing is printed if either rate is missing or the peer rate is not positive, which also avoids
// dividing by zero.
void printRatio(const RateReporter& rep, const char* what, const char* ours, const char* peer, double goal) {
    auto a = rep.rates.find(ours), b = rep.rates.find(peer);
    if (a == rep.rates.end() || b == rep.rates.end() || b->second <= 0)
        return;
    const double ratio = a->second / b->second;
    // For example, ours at 5,000,000 items/s against 2,000,000 prints 2.50x, and a goal of 2.5 is
    // met because the test is >=.
    std::printf("%-28s %8.2fx  (goal %.1fx: %s)\n", what, ratio, goal, ratio >= goal ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    // GMime has to be initialised before any corpus date or header reaches its calls.
    g_mime_init();
    viv::setLocalCharset("UTF-8");  // GMime decodes to UTF-8; compare like with like
    // The machines are shared: repetitions run interleaved in random order so
    // that a burst of load hits both sides of a ratio alike, and the ratio is
    // taken from the medians. Flags given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    // The defaults come right after argv[0] and before the user's flags, so a flag given on the
    // command line is parsed later and overrides the default. args holds pointers into these
    // strings, so the strings stay alive for the whole of main.
    std::string defaults[] = {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"};
    for (auto& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    // Initialize removes the flags it recognises and updates count. Anything left over is reported
    // below, and the program returns 1.
    benchmark::Initialize(&count, args.data());
    argc = count;
    argv = args.data();
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The corpus is built before any timing starts, so the first benchmark does not pay for
    // generating it.
    corpus();
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / GMime, items per second):\n");
    // The goal is 2.5x for dates and 3.0x for headers, checked at each size against both GMime
    // decode_text and the full GMime parser.
    printRatio(reporter, "dates", "BM_Dates_Ours", "BM_Dates_GMime", 2.5);
    for (const char* n : {"200", "2000"}) {
        const std::string ours = std::string("BM_Headers_Ours/") + n;
        printRatio(reporter, (std::string("headers vs decode_text/") + n).c_str(), ours.c_str(),
                   (std::string("BM_Headers_GMime/") + n).c_str(), 3.0);
        printRatio(reporter, (std::string("headers vs parser/") + n).c_str(), ours.c_str(),
                   (std::string("BM_Headers_GMimeParser/") + n).c_str(), 3.0);
    }
    benchmark::Shutdown();
    g_mime_shutdown();
    return 0;
}
