// Time per byte of every scan the webmail engine runs over a page must stay
// flat as the page grows: run with --benchmark_counters_tabular=true and
// compare the bytes_per_second of the 1, 10 and 50 MiB rows of each helper
// with the memchr row of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "proto/http/HttpResponseParser.h"
#include "webmail/HtmlText.h"
#include "webmail/ListPage.h"

using namespace viv::webmail;

namespace {

// A list page of about `bytes`: rows with scripts, comments, entities and
// tags, the way a real webmail list page looks.
const std::string& page(size_t mib) {
    static std::map<size_t, std::string> pages;
    auto it = pages.find(mib);
    if (it != pages.end())
        return it->second;
    const size_t bytes = mib << 20;
    std::string p = "<html><head><meta content='text/html; charset=iso-8859-1'></head><table>\n";
    for (int i = 0; p.size() < bytes; ++i) {
        p += "<tr class=m><td><input type=checkbox name=c id=" + std::to_string(i) +
             "></td><td><img src=unread.gif></td><td><b>Subject &amp; more &#65;&#x42; %41 number " +
             std::to_string(i) + "</b></td><td>Sender &lt;s@example.test&gt;</td><td>Dec 1</td><td>" +
             std::to_string(1000 + i) + " B</td><!-- c --><script>var x=1;</script></tr>\n";
    }
    p += "</table></html>";
    return pages.emplace(mib, std::move(p)).first->second;
}

const WebmailRule& rule() {
    static WebmailRule r = parseRule(
        "item_start=<tr class=m>\nitem_end=</tr>\nitem_splitter=</td>\nitem_uid=1\nitem_uid_find=id=\n"
        "item_unread=2\nitem_unread_value=unread.gif\nitem_subject=3\nitem_sender=4\nitem_date=5\nitem_size="
        "6\n");
    return r;
}

template <class F>
void run(benchmark::State& state, F f) {
    const std::string& p = page(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(f(p));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.size()));
}

void BM_Memchr(benchmark::State& s) {
    run(s, [](const std::string& p) { return std::memchr(p.data(), '\x01', p.size()); });
}
void BM_FindNoCase(benchmark::State& s) {
    run(s, [](const std::string& p) { return FindNoCase(p, "NoSuchTextAnywhere", 0); });
}
// Hostile inputs: the other case of a pattern's first byte everywhere, and a
// long pattern that almost matches at every position.
void BM_FindNoCaseAdversarial(benchmark::State& s) {
    const std::string hay((static_cast<size_t>(s.range(0)) << 20), 'A');
    const std::string shortPattern = "ab";
    const std::string longPattern = std::string(64, 'a') + "b";
    for (auto _ : s) {
        benchmark::DoNotOptimize(FindNoCase(hay, shortPattern, 0));
        benchmark::DoNotOptimize(FindNoCase(hay, longPattern, 0));
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(hay.size()) * 2);
}
void BM_FindValueMissing(benchmark::State& s) {
    run(s, [](const std::string& p) { return FindValue(p, "absent="); });
}
void BM_FindLinkHrefLast(benchmark::State& s) {
    run(s, [](const std::string& p) { return FindLinkHref(p, "</html>"); });
}
void BM_StripScriptsAndComments(benchmark::State& s) {
    run(s, [](const std::string& p) { return StripScriptsAndComments(p).size(); });
}
void BM_StripTags(benchmark::State& s) {
    run(s, [](const std::string& p) { return StripTags(p).size(); });
}
void BM_DecodeText(benchmark::State& s) {
    run(s, [](const std::string& p) {
        std::string t = p;
        DecodeText(t, true);
        return t.size();
    });
}
void BM_DecodeNumericEntities(benchmark::State& s) {
    run(s, [](const std::string& p) { return DecodeNumericEntities(p).size(); });
}
void BM_ParsePage(benchmark::State& s) {
    run(s, [](const std::string& p) {
        std::vector<WebMailItem> items;
        ParsePage(rule(), p, 0, items);
        return items.size();
    });
}
void BM_HttpResponseChunked(benchmark::State& s) {
    // The page as a chunked response body in 4 KiB chunks, fed in 16 KiB reads.
    const std::string& p = page(static_cast<size_t>(s.range(0)));
    std::string wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[32];
    for (size_t i = 0; i < p.size(); i += 4096) {
        size_t n = std::min<size_t>(4096, p.size() - i);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        wire += size;
        wire.append(p, i, n);
        wire += "\r\n";
    }
    wire += "0\r\n\r\n";
    for (auto _ : s) {
        viv::http::HttpResponseParser parser;
        for (size_t i = 0; i < wire.size(); i += 16384) parser.feed(std::string_view(wire).substr(i, 16384));
        benchmark::DoNotOptimize(parser.body().size());
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(wire.size()));
}

#define PAGES ->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Memchr) PAGES;
BENCHMARK(BM_FindNoCase) PAGES;
BENCHMARK(BM_FindNoCaseAdversarial) PAGES;
BENCHMARK(BM_FindValueMissing) PAGES;
BENCHMARK(BM_FindLinkHrefLast) PAGES;
BENCHMARK(BM_StripScriptsAndComments) PAGES;
BENCHMARK(BM_StripTags) PAGES;
BENCHMARK(BM_DecodeText) PAGES;
BENCHMARK(BM_DecodeNumericEntities) PAGES;
BENCHMARK(BM_ParsePage) PAGES;
BENCHMARK(BM_HttpResponseChunked) PAGES;

}  // namespace

BENCHMARK_MAIN();
