// Putting a check result of 100,000 mails on a page: the core's steps
// (showCheckResult: the rows for the check type, then newest first by date)
// against std::sort alone on the same 100,000 date keys, which is the least
// any way of ordering them costs. Two arrangements of the result: the order
// a server lists its mails in (arrival order, so dates mostly rising) and a
// random one. At the end the times are printed as ratios with the goal.
// Besides, the sorts a click on a column header makes, against std::sort of
// the same keys (their ratios are printed too; the goal is the page's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "checker/CheckerSettings.h"
#include "checker/ListRebuild.h"
#include "checker/ListSort.h"
#include "checker/MailCheck.h"
#include "checker/MailItemBuilder.h"
#include "checker/MailPage.h"

namespace {

constexpr int kMails = 100000;
constexpr double kGoal = 2.0;  // the page may take at most this many times std::sort's time

const char* const kNames[] = {"\"Alice Example\" <alice@example.org>", "Bob <bob@example.org>",
                              "Jörg Müller <joerg@example.org>", "Deals <deals@example.net>",
                              "notifications@service.example.com"};
const char* const kSubjects[] = {"Lunch on Friday",
                                 "The report",
                                 "Grüße aus Köln",
                                 "Big SALE today only",
                                 "Re: Re: the minutes of Tuesday's meeting",
                                 "Your order has shipped"};

// A check result as the worker hands it over: rows in the server's order,
// texts as the list shows them. serverOrder: arrival order, dates rising with
// some jitter (clocks and relays disagree); else shuffled. One mail in a
// hundred has no date.
std::vector<viv::MailListItem> makeResult(bool serverOrder) {
    std::mt19937 rng(20260314);
    const std::time_t now = 1773500000;  // a fixed "today", so the texts do not depend on the run
    std::vector<viv::MailListItem> items;
    items.reserve(kMails);
    for (int i = 0; i < kMails; ++i) {
        viv::MailListItem item;
        item.from = kNames[rng() % 5];
        item.subject = std::string(kSubjects[rng() % 6]) + " #" + std::to_string(i);
        if (rng() % 100 != 0) {
            // About three years of mail, a quarter of an hour apart, give or take an hour.
            std::time_t t =
                now - static_cast<std::time_t>(kMails - i) * 900 + static_cast<int>(rng() % 7200) - 3600;
            item.date = t;
            char buf[32];
            std::tm local{};
            localtime_r(&t, &local);
            std::strftime(buf, sizeof buf, "%Y.%m.%d", &local);
            item.dateText = buf;
        }
        viv::setListSize(item, 500 + static_cast<int64_t>(rng() % 2000000));
        item.number = i + 1;
        item.uid = "UID" + std::to_string(0x5eed0000 + i);
        item.isNew = rng() % 4 == 0;
        items.push_back(std::move(item));
    }
    if (!serverOrder)
        std::shuffle(items.begin(), items.end(), rng);
    return items;
}

const std::vector<viv::MailListItem>& result(bool serverOrder) {
    static const std::vector<viv::MailListItem> inOrder = makeResult(true);
    static const std::vector<viv::MailListItem> shuffled = makeResult(false);
    return serverOrder ? inOrder : shuffled;
}

// The keys std::sort gets: the same dates, a row without one as the oldest.
std::vector<std::time_t> keysOf(const std::vector<viv::MailListItem>& items) {
    std::vector<std::time_t> keys;
    keys.reserve(items.size());
    for (const auto& item : items)
        keys.push_back(item.date.value_or(std::numeric_limits<std::time_t>::min()));
    return keys;
}

// range(0): 1 server order, 0 shuffled. MailCheckType 2: every mail is listed,
// so the page orders all 100,000 rows, as std::sort orders all the keys.
void BM_Page(benchmark::State& state) {
    const auto& source = result(state.range(0) != 0);
    const auto type = viv::MailCheckType::AllMail;
    viv::CheckOutcome outcome;
    outcome.ok = true;
    viv::MailPage page;
    size_t shown = 0;
    for (auto _ : state) {
        // Outside the timing: freeing the previous rows and copying in the
        // worker's outcome (which arrives made).
        state.PauseTiming();
        page.rows.clear();
        outcome.items = source;
        state.ResumeTiming();
        viv::showCheckResult(page, outcome, type, false);
        benchmark::DoNotOptimize(page.rows.data());
        shown = page.rows.size();
    }
    state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_Page)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Where the page's time goes: its two steps alone. The rebuild of a check of
// every mail takes next to no time, so it runs a fixed number of times: left
// to reach the minimum time, it would copy the result (outside the timing)
// some hundred thousand times.
void BM_PageRebuildOnly(benchmark::State& state) {
    const auto& source = result(state.range(0) != 0);
    std::vector<viv::MailListItem> items, rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.clear();
        items = source;
        state.ResumeTiming();
        rows = viv::rebuildList(items, viv::MailCheckType::AllMail);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PageRebuildOnly)->Arg(1)->Arg(0)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_PageSortOnly(benchmark::State& state) {
    const auto& source = result(state.range(0) != 0);
    std::vector<viv::MailListItem> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = source;
        state.ResumeTiming();
        viv::sortByDate(rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PageSortOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StdSort(benchmark::State& state) {
    const std::vector<std::time_t> source = keysOf(result(state.range(0) != 0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::time_t> keys = source;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end(), std::greater<>());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_StdSort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A click on a column header: the page's rows (newest first, as a check
// leaves them) sorted descending by the column, against std::sort of the
// same keys: the sizes (a row without one as the smallest) or the texts.
const std::vector<viv::MailListItem>& pageRows() {
    static const std::vector<viv::MailListItem> rows = [] {
        std::vector<viv::MailListItem> r = result(true);
        viv::sortByDate(r);
        return r;
    }();
    return rows;
}

void BM_ColumnSort(benchmark::State& state, viv::ListColumn column) {
    std::vector<viv::MailListItem> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = pageRows();
        state.ResumeTiming();
        viv::sortRows(rows, column, true);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK_CAPTURE(BM_ColumnSort, size, viv::ListColumn::Size)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColumnSort, from, viv::ListColumn::From)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColumnSort, subject, viv::ListColumn::Subject)->Unit(benchmark::kMillisecond);

template <typename Key>
void sortKeys(benchmark::State& state, const std::vector<Key>& source) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Key> keys = source;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end(), std::greater<>());
        benchmark::DoNotOptimize(keys.data());
    }
}

void BM_StdSortColumn(benchmark::State& state, viv::ListColumn column) {
    const auto& rows = pageRows();
    if (column == viv::ListColumn::Size) {
        std::vector<int64_t> keys;
        for (const auto& row : rows)
            keys.push_back(row.sizeBytes.value_or(std::numeric_limits<int64_t>::min()));
        sortKeys(state, keys);
        return;
    }
    std::vector<std::string_view> keys;
    for (const auto& row : rows) keys.push_back(column == viv::ListColumn::From ? row.from : row.subject);
    sortKeys(state, keys);
}
BENCHMARK_CAPTURE(BM_StdSortColumn, size, viv::ListColumn::Size)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSortColumn, from, viv::ListColumn::From)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSortColumn, subject, viv::ListColumn::Subject)->Unit(benchmark::kMillisecond);

class TimeReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that a log file reads clean.
    TimeReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        // With repetitions the median wins over the single runs.
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            if (median || r.run_type == Run::RT_Iteration) {
                times[name] = r.GetAdjustedRealTime();
                cpuTimes[name] = r.GetAdjustedCPUTime();
            }
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;  // steadier than real time on a busy machine
};

void printRatio(const TimeReporter& rep, const char* what, const std::string& ours, const std::string& peer,
                bool isGoal = true) {
    auto a = rep.times.find(ours), b = rep.times.find(peer);
    auto ac = rep.cpuTimes.find(ours), bc = rep.cpuTimes.find(peer);
    if (a == rep.times.end() || b == rep.times.end() || b->second <= 0 || bc->second <= 0)
        return;
    const double ratio = a->second / b->second;
    std::printf("%-28s %7.2f ms / %6.2f ms = %6.2fx (CPU time: %6.2fx)", what, a->second, b->second, ratio,
                ac->second / bc->second);
    if (isGoal)
        std::printf("  (goal at most %.0fx: %s)", kGoal, ratio <= kGoal ? "met" : "NOT met");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The machines are shared: repetitions run interleaved in random order so
    // that a burst of load hits both sides of a ratio alike, and the ratio is
    // taken from the medians. Flags given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.5"};
    for (auto& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    result(true);
    result(false);
    pageRows();
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (page of %d mails / std::sort of their %d date keys, median real time):\n", kMails,
                kMails);
    printRatio(reporter, "server order", "BM_Page/1", "BM_StdSort/1");
    printRatio(reporter, "shuffled", "BM_Page/0", "BM_StdSort/0");
    std::printf("\nThe page's steps alone, against the same std::sort (where the time goes):\n");
    printRatio(reporter, "rebuildList, server order", "BM_PageRebuildOnly/1", "BM_StdSort/1", false);
    printRatio(reporter, "rebuildList, shuffled", "BM_PageRebuildOnly/0", "BM_StdSort/0", false);
    printRatio(reporter, "sortByDate, server order", "BM_PageSortOnly/1", "BM_StdSort/1", false);
    printRatio(reporter, "sortByDate, shuffled", "BM_PageSortOnly/0", "BM_StdSort/0", false);
    std::printf("\nA click on a column header (the page's rows, descending / std::sort of the same keys):\n");
    for (const char* column : {"size", "from", "subject"}) {
        const std::string name = column;
        printRatio(reporter, ("sortRows by " + name).c_str(), "BM_ColumnSort/" + name,
                   "BM_StdSortColumn/" + name, false);
    }
    benchmark::Shutdown();
    return 0;
}
