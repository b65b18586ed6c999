// Whole-message work against GMime (and mimetic when present), on one
// generated corpus of real-shaped mail: plain text in UTF-8, EUC-KR and
// ISO-2022-JP (quoted-printable, base64, 7bit), multipart/alternative, and
// multipart/mixed with attachments. Measured: loading every message into a
// tree with every part decoded, building a message with attachments, and
// base64 decoding. The ratios (ours / peer) are printed at the end.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/Codepage.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/MimeBody.h"
#include "mail/mime/MimeMessage.h"
#include "mail/mime/MimeOptions.h"
#include "mail/mime/QuotedPrintableCoder.h"

#ifdef VIV_WITH_MIMETIC
#include <mimetic/mimetic.h>
#endif

namespace {

using viv::mime::Base64Coder;
using viv::mime::QuotedPrintableCoder;

// A fixed seed makes the corpus the same on every run. All the generators share this engine, so
// the content depends on the order of the calls.
std::mt19937 gRandom(20240601);

// Korean text as people type it: syllables of the common set, which all have
// an EUC-KR form (returned in UTF-8, the local code page).
std::string koreanText(size_t bytes) {
    std::string euc;
    // The size target is counted in UTF-8. Each two-byte EUC-KR syllable becomes three UTF-8
    // bytes, so the EUC-KR length is scaled by 3/2. For bytes = 40 the loop stops once euc holds
    // 27 bytes or more. Spaces and line ends are counted the same way, so the result is only close
    // to the target.
    while (euc.size() * 3 / 2 < bytes) {
        int syllables = 1 + static_cast<int>(gRandom() % 5);
        for (int i = 0; i < syllables; ++i) {
            // The lead byte ranges over 0xB0..0xC8 and the trail byte over 0xA1..0xFE.
            euc.push_back(static_cast<char>(0xB0 + gRandom() % 25));
            euc.push_back(static_cast<char>(0xA1 + gRandom() % 94));
        }
        euc += (gRandom() % 9 == 0) ? ".\r\n" : " ";
    }
    return viv::convertLossy(euc, "EUC-KR", "UTF-8");
}

std::string japaneseText(size_t bytes) {
    std::string s;
    while (s.size() < bytes) {
        for (int i = 0; i < 6; ++i) {
            // The code points run from U+3042 to U+3091. All of them lie between U+0800 and
            // U+FFFF, so the hand-written three-byte UTF-8 form below is valid for each. The text
            // can run past bytes by up to one six-character group and its separator.
            char32_t cp = 0x3042 + gRandom() % 80;  // hiragana
            s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        s += (gRandom() % 7 == 0) ? "\r\n" : " ";
    }
    return s;
}

std::string englishText(size_t bytes) {
    static const char* words[] = {"the",    "meeting", "report", "is",     "attached", "please",
                                  "review", "by",      "Friday", "thanks", "regards",  "schedule",
                                  "budget", "and",     "with",   "team"};
    std::string s;
    size_t line = 0;
    while (s.size() < bytes) {
        std::string w = words[gRandom() % 16];
        s += w;
        line += w.size() + 1;
        // line counts each word plus its trailing space. A CRLF comes after the first word that
        // takes the line past 66 columns.
        if (line > 66) {
            s += "\r\n";
            line = 0;
        } else {
            s += " ";
        }
    }
    return s;
}

std::string qp(std::string_view s) {
    std::string out;
    QuotedPrintableCoder().encode(s, out);
    return out;
}

std::string b64(std::string_view s) {
    std::string out;
    Base64Coder().encode(s, out);
    return out;
}

std::string binary(size_t bytes) {
    std::string s(bytes, '\0');
    for (char& c : s) c = static_cast<char>(gRandom());
    return s;
}

// Builds an RFC 2047 base64 encoded word. It removes any CR and LF the coder puts in, because an
// encoded word must stay on one header line.
std::string word(std::string_view charset, std::string_view bytes) {
    std::string out;
    Base64Coder().encode(bytes, out);
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    return "=?" + std::string(charset) + "?B?" + out + "?=";
}

std::string headers(std::string_view subject, std::string_view contentType, std::string_view encoding) {
    std::string h =
        "Return-Path: <sender@example.com>\r\n"
        "Received: from mx.example.com (mx.example.com [192.0.2.1])\r\n\tby mail.example.org with ESMTP "
        "id 4F2A1B; Tue, 5 Mar 2024 14:07:09 +0900\r\n"
        "From: " +
        word("utf-8", "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99") +
        " <sender@example.com>\r\n"
        "To: a@example.org, Kim <b@example.org>\r\n"
        "Subject: " +
        std::string(subject) +
        "\r\n"
        "Date: Tue, 5 Mar 2024 14:07:09 +0900\r\n"
        "Message-ID: <20240305140709.4F2A1B@example.com>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: " +
        std::string(contentType) + "\r\n";
    // The multipart messages pass an empty encoding, so their top-level header has no
    // Content-Transfer-Encoding field.
    if (!encoding.empty())
        h += "Content-Transfer-Encoding: " + std::string(encoding) + "\r\n";
    return h + "\r\n";
}

std::string part(std::string_view contentType, std::string_view encoding, std::string_view body,
                 std::string_view disposition = {}) {
    std::string p = "Content-Type: " + std::string(contentType) +
                    "\r\nContent-Transfer-Encoding: " + std::string(encoding) + "\r\n";
    if (!disposition.empty())
        p += "Content-Disposition: " + std::string(disposition) + "\r\n";
    return p + "\r\n" + std::string(body);
}

// The boundary must match the one named in the Content-Type given to headers(). Callers build both
// from the same "alt"/"mix" plus the index.
std::string multipart(std::string_view boundary, const std::vector<std::string>& parts) {
    std::string m = "This is a multi-part message in MIME format.\r\n";
    for (const auto& p : parts) m += "\r\n--" + std::string(boundary) + "\r\n" + p;
    return m + "\r\n--" + std::string(boundary) + "--\r\n";
}

// Makes 120 messages, with shapes chosen by i % 6. Shapes 0, 1 and 2 are single text parts (UTF-8
// quoted-printable, EUC-KR base64, ISO-2022-JP 7bit). Shapes 3 and 4 are multipart/alternative, a
// third of the corpus. Shape 5 is multipart/mixed with 1 to 3 random PDF attachments of 20000 to
// 199999 bytes each.
std::vector<std::string> makeCorpus() {
    std::vector<std::string> corpus;
    for (int i = 0; i < 120; ++i) {
        // These are generated on every pass, even for shape 2, which does not use them. So the
        // random sequence moves forward the same way whatever the shape.
        std::string ko = koreanText(2000 + gRandom() % 6000);
        std::string en = englishText(1500 + gRandom() % 4000);
        switch (i % 6) {
            case 0:
                corpus.push_back(
                    headers(word("utf-8", koreanText(40)), "text/plain; charset=utf-8", "quoted-printable") +
                    qp(ko + "\r\n" + en));
                break;
            case 1:
                corpus.push_back(headers(word("euc-kr", viv::convertLossy(koreanText(40), "UTF-8", "EUC-KR")),
                                         "text/plain; charset=euc-kr", "base64") +
                                 b64(viv::convertLossy(ko, "UTF-8", "EUC-KR")));
                break;
            case 2:
                corpus.push_back(
                    headers(word("iso-2022-jp", viv::convertLossy(japaneseText(30), "UTF-8", "ISO-2022-JP")),
                            "text/plain; charset=iso-2022-jp", "7bit") +
                    viv::convertLossy(japaneseText(3000), "UTF-8", "ISO-2022-JP"));
                break;
            case 3:
            case 4: {
                std::string alt =
                    multipart("alt" + std::to_string(i),
                              {part("text/plain; charset=utf-8", "quoted-printable", qp(en)),
                               part("text/html; charset=utf-8", "quoted-printable",
                                    qp("<html><body><p>" + en + "</p><p>" + ko + "</p></body></html>"))});
                corpus.push_back(headers("Weekly report",
                                         "multipart/alternative; boundary=\"alt" + std::to_string(i) + "\"",
                                         "") +
                                 alt);
                break;
            }
            default: {
                std::vector<std::string> parts = {
                    part("text/plain; charset=utf-8", "quoted-printable", qp(en))};
                int attachments = 1 + static_cast<int>(gRandom() % 3);
                for (int a = 0; a < attachments; ++a) {
                    std::string name = "file" + std::to_string(a) + ".pdf";
                    parts.push_back(part("application/pdf; name=\"" + name + "\"", "base64",
                                         b64(binary(20000 + gRandom() % 180000)),
                                         "attachment; filename=\"" + name + "\""));
                }
                corpus.push_back(headers(word("utf-8", "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c"),
                                         "multipart/mixed; boundary=\"mix" + std::to_string(i) + "\"", "") +
                                 multipart("mix" + std::to_string(i), parts));
            }
        }
    }
    return corpus;
}

// Built on the first call and returned by every later call, so all load benchmarks parse the very
// same messages.
const std::vector<std::string>& corpus() {
    static const std::vector<std::string> c = makeCorpus();
    return c;
}

// Counts raw message bytes, so the load rates are in input bytes per second whatever each library
// decodes.
int64_t corpusBytes() {
    int64_t n = 0;
    for (const auto& m : corpus()) n += static_cast<int64_t>(m.size());
    return n;
}

// Loads unfold header values, the costlier of the two ways of reading.
const viv::mime::MimeOptions& loadOptions() {
    static const viv::mime::MimeOptions options = [] {
        viv::mime::MimeOptions o;
        o.autoFolding = true;
        return o;
    }();
    return options;
}

// Adds the content size of this node and, recursively, of every descendant. The total is reported
// so the runs of the different libraries can be compared for the same decoded work.
size_t sumContent(const viv::mime::MimeBody& b) {
    size_t n = b.content().size();
    for (const auto& p : b.parts()) n += sumContent(*p);
    return n;
}

void BM_Load_Ours(benchmark::State& state) {
    size_t decoded = 0;
    for (auto _ : state) {
        for (const auto& m : corpus()) {
            viv::mime::MimeBody body;
            body.load(m, loadOptions());
            decoded += sumContent(body);
            benchmark::DoNotOptimize(body.findField("Subject"));
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
    // decoded adds up over all iterations, so dividing gives the bytes decoded in one pass over
    // the corpus.
    state.counters["decoded_per_run"] =
        static_cast<double>(decoded) / static_cast<double>(state.iterations());

    // Heap held by the largest message's tree, as a multiple of its size.
    const std::string* largest = &corpus()[0];
    for (const auto& m : corpus())
        if (m.size() > largest->size())
            largest = &m;
    // uordblks is glibc's count of bytes in allocated chunks. The difference is read while body is
    // still alive and outside the timed loop. For example, 600000 bytes held by a 300000-byte
    // message gives 2.0.
    size_t before = mallinfo2().uordblks;
    {
        viv::mime::MimeBody body;
        body.load(*largest, loadOptions());
        size_t held = mallinfo2().uordblks - before;
        state.counters["heap_per_message_byte"] =
            static_cast<double>(held) / static_cast<double>(largest->size());
    }
}

// Callback for g_mime_message_foreach. Containers such as multiparts are skipped, and only leaf
// parts with content are counted. Writing the data wrapper to a memory stream produces the decoded
// bytes, and their length is added to the size_t behind data.
void decodePart(GMimeObject*, GMimeObject* object, gpointer data) {
    if (!GMIME_IS_PART(object))
        return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    if (!content)
        return;
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    *static_cast<size_t*>(data) += static_cast<size_t>(g_mime_stream_length(out));
    g_object_unref(out);
}

void BM_Load_GMime(benchmark::State& state) {
    size_t decoded = 0;
    for (auto _ : state) {
        for (const auto& m : corpus()) {
            GMimeStream* stream = g_mime_stream_mem_new_with_buffer(m.data(), m.size());
            GMimeParser* parser = g_mime_parser_new_with_stream(stream);
            GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
            // A message GMime cannot parse is skipped but still counted in the bytes processed.
            if (message) {
                benchmark::DoNotOptimize(g_mime_message_get_subject(message));
                g_mime_message_foreach(message, decodePart, &decoded);
                g_object_unref(message);
            }
            g_object_unref(parser);
            g_object_unref(stream);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
    state.counters["decoded_per_run"] =
        static_cast<double>(decoded) / static_cast<double>(state.iterations());
}

#ifdef VIV_WITH_MIMETIC
// Only leaf entities are decoded, choosing the decoder by Content-Transfer-Encoding in any case.
// Any other encoding counts the body as it stands. Child parts are handled recursively.
size_t mimeticDecode(const mimetic::MimeEntity& e) {
    size_t n = 0;
    const mimetic::Body& body = e.body();
    if (body.parts().empty()) {
        std::string enc = e.header().contentTransferEncoding().mechanism();
        std::string out;
        if (strcasecmp(enc.c_str(), "base64") == 0) {
            mimetic::Base64::Decoder d;
            mimetic::decode(body.begin(), body.end(), d, std::back_inserter(out));
        } else if (strcasecmp(enc.c_str(), "quoted-printable") == 0) {
            mimetic::QP::Decoder d;
            mimetic::decode(body.begin(), body.end(), d, std::back_inserter(out));
        } else {
            out = body;
        }
        n += out.size();
    }
    for (const mimetic::MimeEntity* p : body.parts()) n += mimeticDecode(*p);
    return n;
}

void BM_Load_Mimetic(benchmark::State& state) {
    size_t decoded = 0;
    for (auto _ : state) {
        for (const auto& m : corpus()) {
            mimetic::MimeEntity e(m.begin(), m.end());
            benchmark::DoNotOptimize(e.header().subject());
            decoded += mimeticDecode(e);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
    state.counters["decoded_per_run"] =
        static_cast<double>(decoded) / static_cast<double>(state.iterations());
}
#endif

// The shared input for both build benchmarks. bytes is the attachment sizes plus the body size, so
// the build rates are in payload bytes per second.
struct BuildInput {
    std::string folder;
    std::vector<std::string> files;
    std::string body;
    int64_t bytes = 0;
};

const BuildInput& buildInput() {
    static const BuildInput input = [] {
        BuildInput in;
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/viv-mime-bench-XXXXXX";
        in.folder = mkdtemp(tmpl);
        for (int i = 0; i < 3; ++i) {
            std::string path = in.folder + "/attachment" + std::to_string(i) + ".pdf";
            // The attachments are 150000, 200000 and 250000 bytes, so bytes starts at 600000
            // before the body is added.
            std::string data = binary(150000 + 50000 * i);
            std::ofstream(path, std::ios::binary) << data;
            in.files.push_back(path);
            in.bytes += static_cast<int64_t>(data.size());
        }
        in.body = koreanText(3000) + "\r\n" + englishText(3000);
        in.bytes += static_cast<int64_t>(in.body.size());
        return in;
    }();
    return input;
}

void BM_Build_Ours(benchmark::State& state) {
    const BuildInput& in = buildInput();
    // The three paths are joined with "; " into the one string that attachFiles takes.
    std::string list = in.files[0] + "; " + in.files[1] + "; " + in.files[2];
    for (auto _ : state) {
        viv::mime::MimeMessage m;
        m.setHeaders("\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99 <sender@example.com>",
                     "a@example.org, b@example.org", "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c");
        m.setHtmlBody(in.body);
        // A failed attach marks the benchmark as failed in the report instead of measuring a
        // message without attachments.
        if (!m.attachFiles(list))
            state.SkipWithError("attach failed");
        auto wire = m.render();
        benchmark::DoNotOptimize(wire);
    }
    state.SetBytesProcessed(state.iterations() * in.bytes);
}

// Builds the same message as BM_Build_Ours (sender, two recipients, subject, HTML body, three PDF
// attachments), rendered to a memory stream. By GObject convention a container takes its own
// reference, so each local reference is dropped as soon as the object is added.
void BM_Build_GMime(benchmark::State& state) {
    const BuildInput& in = buildInput();
    for (auto _ : state) {
        GMimeMessage* message = g_mime_message_new(TRUE);
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99",
                                   "sender@example.com");
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, nullptr, "a@example.org");
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, nullptr, "b@example.org");
        g_mime_message_set_subject(message, "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c", "euc-kr");
        GDateTime* now = g_date_time_new_now_local();
        g_mime_message_set_date(message, now);
        g_date_time_unref(now);
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        GMimeTextPart* text = g_mime_text_part_new_with_subtype("html");
        std::string html = "<html>\r\n<pre>\r\n" + in.body + "\r\n</pre>\r\n</html>\r\n";
        g_mime_text_part_set_text(text, html.c_str());
        g_mime_part_set_content_encoding(GMIME_PART(text), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        g_mime_multipart_add(mixed, GMIME_OBJECT(text));
        g_object_unref(text);
        for (const auto& path : in.files) {
            GMimePart* attachment = g_mime_part_new_with_type("application", "pdf");
            // The attachment's filename is the path after its last '/'.
            g_mime_part_set_filename(attachment, path.substr(path.rfind('/') + 1).c_str());
            GMimeStream* file = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0644, nullptr);
            GMimeDataWrapper* wrapper =
                g_mime_data_wrapper_new_with_stream(file, GMIME_CONTENT_ENCODING_DEFAULT);
            g_mime_part_set_content(attachment, wrapper);
            g_mime_part_set_content_encoding(attachment, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mixed, GMIME_OBJECT(attachment));
            g_object_unref(wrapper);
            g_object_unref(file);
            g_object_unref(attachment);
        }
        g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
        g_object_unref(mixed);
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
        benchmark::DoNotOptimize(g_mime_stream_length(out));
        g_object_unref(out);
        g_object_unref(message);
    }
    state.SetBytesProcessed(state.iterations() * in.bytes);
}

const std::string& base64Text() {
    // 4 << 20 is 4194304 random bytes, encoded once. The decode benchmarks all reuse that text.
    static const std::string text = b64(binary(4 << 20));
    return text;
}

void BM_Base64Decode_Ours(benchmark::State& state) {
    const std::string& text = base64Text();
    Base64Coder coder;
    for (auto _ : state) {
        std::string out;
        coder.decode(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate is counted in encoded input bytes, as in the GMime decode benchmark.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Base64Decode_GMime(benchmark::State& state) {
    const std::string& text = base64Text();
    // Decoded output is at most three quarters of the input, so a buffer as long as the text is
    // always large enough. st and save are reset on each iteration, so each decode starts with no
    // carried-over state.
    std::vector<unsigned char> out(text.size());
    for (auto _ : state) {
        int st = 0;
        guint32 save = 0;
        size_t n = g_mime_encoding_base64_decode_step(reinterpret_cast<const unsigned char*>(text.data()),
                                                      text.size(), out.data(), &st, &save);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_Load_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_GMime)->Unit(benchmark::kMillisecond);
#ifdef VIV_WITH_MIMETIC
BENCHMARK(BM_Load_Mimetic)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Build_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_GMime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_GMime)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's bytes per second for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    // Google Benchmark stores SetBytesProcessed as the "bytes_per_second" counter. Only plain runs
    // and median aggregates are kept, keyed by function name. A later matching run for the same
    // function replaces an earlier one, and mean and stddev rows are ignored.
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end())
                continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || r.run_type == Run::RT_Iteration)
                rates[r.run_name.function_name] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

// Prints nothing when either rate is missing (for example BM_Load_Mimetic without
// VIV_WITH_MIMETIC, or a benchmark left out by a filter), or when the peer's rate is not positive.
// For example, 300 MB/s against 250 MB/s prints 1.20x, and a goal of 1.0 is then met.
void printRatio(const RateReporter& rep, const char* what, const char* ours, const char* peer, double goal) {
    auto a = rep.rates.find(ours), b = rep.rates.find(peer);
    if (a == rep.rates.end() || b == rep.rates.end() || b->second <= 0)
        return;
    const double ratio = a->second / b->second;
    std::printf("%-34s %8.2fx  (goal %.1fx: %s)\n", what, ratio, goal, ratio >= goal ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    // GMime must be set up before any benchmark calls into it, and g_mime_shutdown runs only after
    // all of them have finished.
    g_mime_init();
    // Sets UTF-8 as the local code page, the form koreanText says it returns.
    viv::setLocalCharset("UTF-8");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / peer (bytes per second)\n");
    printRatio(reporter, "load, every part decoded / GMime", "BM_Load_Ours", "BM_Load_GMime", 1.0);
    printRatio(reporter, "load / mimetic (stretch)", "BM_Load_Ours", "BM_Load_Mimetic", 1.0);
    printRatio(reporter, "build with attachments / GMime", "BM_Build_Ours", "BM_Build_GMime", 0.9);
    printRatio(reporter, "base64 decoding / GMime", "BM_Base64Decode_Ours", "BM_Base64Decode_GMime", 1.0);
    // buildInput() is called here even when the build benchmarks were filtered out. In that case
    // the folder and files are created here and then removed at once.
    std::remove((buildInput().folder + "/attachment0.pdf").c_str());
    std::remove((buildInput().folder + "/attachment1.pdf").c_str());
    std::remove((buildInput().folder + "/attachment2.pdf").c_str());
    std::remove(buildInput().folder.c_str());
    g_mime_shutdown();
    return 0;
}
