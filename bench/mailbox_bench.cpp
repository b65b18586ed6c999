// The mailbox window and the message view on big inputs, each beside the
// least the same work can cost:
//   open  - the list model of a mailbox of 1,000,000 mails loaded and its
//           first 50 rows asked for, against one plain read() of the index
//           file (warm cache) into a buffer; goal at most 5x.
//   sort  - the first click on each column header, through the model,
//           against std::sort of the same 1,000,000 keys in the same
//           starting order; goal at most 3x.
//   rss   - the process's VmRSS once the model is open, against the size of
//           the index; goal under 2x.
//   view  - a mail of 20 MB with 10 attachments opened and shown in the
//           message view, against reading the file (one read()) and
//           loading it with the core's MimeMessage; goal at most 2x.
// The mailbox is made once in a temp folder ($TMPDIR or /tmp) and kept for
// the next runs; it is written by a child process so that none of its
// memory is counted in this one's RSS.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/MimeMessage.h"
#include "skyquill/lib/MailboxModel.h"
#include "skyquill/lib/MessageView.h"
#include "store/MailListLayout.h"
#include "store/MailboxFile.h"

namespace {

constexpr int32_t kMails = 1000000;
constexpr int kFirstRows = 50;
constexpr int kAttachments = 10;
constexpr size_t kBigMail = 20u << 20;

std::string tempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/viv-mailbox-bench";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

const std::string& folder() {
    static const std::string f = tempFolder();
    return f;
}

std::string indexPath() {
    return folder() + "/bench.hdx";
}
std::string bigMailPath() {
    return folder() + "/big.eml";
}

int64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// ---- the inputs --------------------------------------------------------

const char* const kSenders[] = {"Alice Example",
                                "Bob",
                                "J\xc3\xb6rg M\xc3\xbcller",
                                "Deals",
                                "notifications@service.example.com",
                                "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99",
                                "Carol Marsh",
                                "The Team",
                                "Dave O'Neil",
                                "support@example.net"};
const char* const kSubjects[] = {"Lunch on Friday",
                                 "The report",
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e aus K\xc3\xb6ln",
                                 "Big SALE today only",
                                 "Re: Re: the minutes of Tuesday's meeting",
                                 "Your order has shipped",
                                 "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c",
                                 "Invoice"};

// A million mails as an import leaves them: small mails of varying size,
// about five years of dates in arrival order with some jitter, list texts
// set directly (building them from each header is the import's cost, not
// the list's).
bool makeMailbox(const std::string& path) {
    std::mt19937 rng(20260601);
    viv::store::MailboxFile box;
    if (!box.createPair(path, false))
        return false;
    const std::time_t start = 1640995200;  // 2022-01-01
    for (int32_t i = 1; i <= kMails; ++i) {
        viv::store::MailRecord r;
        std::string party = kSenders[rng() % 10];
        std::string subject = std::string(kSubjects[rng() % 8]) + " #" + std::to_string(rng() % 100000);
        std::time_t t = start + static_cast<std::time_t>(i) * 150 + static_cast<int>(rng() % 7200) - 3600;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char date[32];
        std::strftime(date, sizeof date, "%y-%m-%d %H:%M", &tm);
        std::string mail = "From: " + party + " <x@example.org>\r\nSubject: " + subject + "\r\n\r\n" +
                           std::string(40 + rng() % 400, 'x') + "\r\n";
        r.setParty(party);
        r.setSubject(subject);
        r.setDateText(date);
        r.hasAttachments = rng() % 7 == 0;
        r.status = rng() % 3 == 0 ? viv::store::MailRecord::kStatusImported : 0;
        r.isHtml = rng() % 4 == 0;
        if (!box.appendMailBytes(mail, r))
            return false;
    }
    return static_cast<bool>(box.commit());
}

bool ensureMailbox() {
    const std::string path = indexPath();
    const int64_t want =
        viv::store::MailboxFile::kHeaderSize + int64_t{kMails} * viv::store::MailRecord::kSize;
    if (fileSize(path) == want)
        return true;
    std::fprintf(stderr, "making the mailbox of %d mails in %s ...\n", kMails, folder().c_str());
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(makeMailbox(path) ? 0 : 1);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return fileSize(path) == want;
}

std::string base64Lines(size_t bytes, std::mt19937& rng) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    s.reserve(bytes + 80);
    while (s.size() < bytes) {
        for (int i = 0; i < 76; ++i) s.push_back(alphabet[rng() % 64]);
        s += "\r\n";
    }
    return s;
}

// 20 MB: an HTML body and ten base64 attachments of about 2 MB each.
bool ensureBigMail() {
    const std::string path = bigMailPath();
    if (fileSize(path) >= static_cast<int64_t>(kBigMail))
        return true;
    std::mt19937 rng(20260602);
    std::string m =
        "From: \"Alice Example\" <alice@example.org>\r\nTo: bob@example.org\r\n"
        "Subject: The drawings, all ten\r\nDate: Tue, 5 Mar 2024 14:07:09 +0900\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
        "--=_b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
        "<html><body><p>Hello Bob,</p><p>the drawings are attached.</p></body></html>\r\n";
    const size_t perAttachment = kBigMail / kAttachments;
    for (int i = 0; i < kAttachments; ++i) {
        m += "--=_b\r\nContent-Type: application/pdf; name=\"drawing" + std::to_string(i + 1) +
             ".pdf\"\r\nContent-Disposition: attachment; filename=\"drawing" + std::to_string(i + 1) +
             ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        m += base64Lines(perAttachment, rng);
    }
    m += "--=_b--\r\n";
    std::ofstream(path, std::ios::binary) << m;
    return fileSize(path) == static_cast<int64_t>(m.size());
}

long vmRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// What the first screenful asks of the model: every column's text and the
// row's image.
size_t askFirstRows(const viv::skyquill::MailboxModel& model) {
    size_t n = 0;
    const int rows = std::min(kFirstRows, model.rowCount());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < viv::store::kMailListColumns; ++column) {
            const QModelIndex at = model.index(row, column);
            n += static_cast<size_t>(model.data(at, Qt::DisplayRole).toString().size());
            if (column == 0)
                n += model.data(at, Qt::DecorationRole).isValid();
        }
    }
    return n;
}

// ---- open ---------------------------------------------------------------

void BM_OpenModel(benchmark::State& state) {
    size_t asked = 0;
    for (auto _ : state) {
        viv::skyquill::MailboxModel model;
        if (!model.load(indexPath(), false)) {
            state.SkipWithError("the mailbox did not load");
            return;
        }
        asked = askFirstRows(model);
        benchmark::DoNotOptimize(asked);
    }
    state.counters["text_chars"] = static_cast<double>(asked);
}
BENCHMARK(BM_OpenModel)->Unit(benchmark::kMillisecond);

void BM_ReadIndex(benchmark::State& state) {
    const std::string path = indexPath();
    std::vector<char> buffer(static_cast<size_t>(fileSize(path)));
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t got = 0;
        while (got < buffer.size()) {
            ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ::close(fd);
        if (got != buffer.size()) {
            state.SkipWithError("short read of the index");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_ReadIndex)->Unit(benchmark::kMillisecond);

// ---- sort ---------------------------------------------------------------

const char* const kColumnNames[] = {"number", "party", "subject", "sent", "size"};

// The mailbox as the window opens it, for the memory taken after opening.
viv::skyquill::MailboxModel& openedModel() {
    static viv::skyquill::MailboxModel* model = [] {
        auto* m = new viv::skyquill::MailboxModel;
        (void)m->load(indexPath(), false);
        return m;
    }();
    return *model;
}

// The first click on a column's header in a freshly opened mailbox: rows
// newest first, sorted ascending. Each run gets a model of its own (made
// outside the timing), since a second click would reverse the order of a
// list the first one left sorted.
void BM_ModelSort(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<viv::skyquill::MailboxModel>();
        const bool loaded = static_cast<bool>(model->load(indexPath(), false));
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the mailbox did not load");
            return;
        }
        auto order = model->sortByColumn(column);
        if (!order || *order != Qt::AscendingOrder) {
            state.SkipWithError("the sort failed");
            return;
        }
        benchmark::DoNotOptimize(model->numberAt(0));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetLabel(kColumnNames[column]);
}

// The list's records in memory, read once, for the keys of std::sort.
const std::vector<viv::store::MailRecord>& allRecords() {
    static const std::vector<viv::store::MailRecord> records = [] {
        viv::store::MailboxFile index;
        std::vector<viv::store::MailRecord> r;
        if (!index.openPairChecked(indexPath()))
            return r;
        r.resize(static_cast<size_t>(index.count()));
        if (!index.readRecords(1, r))
            r.clear();
        return r;
    }();
    return records;
}

// Sorts a fresh copy of the keys each run, as the model sorts a fresh list.
template <typename Key>
void sortKeys(benchmark::State& state, const std::vector<Key>& source) {
    std::vector<Key> keys;
    for (auto _ : state) {
        state.PauseTiming();
        keys = source;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}

// The same keys the model orders by, in the order the model starts from
// (newest first, which for these records is the last record first): numbers
// and sizes as they are, the dates as their sort key, party and subject as
// their bytes.
void BM_StdSort(benchmark::State& state) {
    const auto& records = allRecords();
    if (records.size() != static_cast<size_t>(kMails)) {
        state.SkipWithError("the records could not be read");
        return;
    }
    const auto column = static_cast<viv::store::MailListColumn>(state.range(0));
    state.SetLabel(kColumnNames[state.range(0)]);
    using viv::store::MailListColumn;
    switch (column) {
        case MailListColumn::Party:
        case MailListColumn::Subject: {
            const bool party = column == MailListColumn::Party;
            std::vector<std::string_view> keys;
            keys.reserve(records.size());
            for (auto it = records.rbegin(); it != records.rend(); ++it) {
                const char* text = party ? it->party : it->subject;
                keys.emplace_back(text, ::strnlen(text, party ? sizeof it->party : sizeof it->subject));
            }
            sortKeys(state, keys);
            return;
        }
        case MailListColumn::Sent: {
            std::vector<int64_t> keys;
            keys.reserve(records.size());
            for (auto it = records.rbegin(); it != records.rend(); ++it)
                keys.push_back(viv::store::sentSortKey(it->dateString()));
            sortKeys(state, keys);
            return;
        }
        case MailListColumn::Number:
        case MailListColumn::Size: {
            std::vector<int32_t> keys;
            keys.reserve(records.size());
            for (auto it = records.rbegin(); it != records.rend(); ++it)
                keys.push_back(column == MailListColumn::Number ? it->number : it->dataSize);
            sortKeys(state, keys);
            return;
        }
    }
}

BENCHMARK(BM_ModelSort)->DenseRange(0, viv::store::kMailListColumns - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->DenseRange(0, viv::store::kMailListColumns - 1)->Unit(benchmark::kMillisecond);

// ---- view ---------------------------------------------------------------

// Opened as skyquill opens a file: the window made, the file loaded, shown,
// and the events of its first showing handled.
void BM_MessageView(benchmark::State& state) {
    const std::string path = bigMailPath();
    size_t attachments = 0;
    for (auto _ : state) {
        auto view = std::make_unique<viv::skyquill::MessageView>(folder(), path, false);
        if (!view->load()) {
            state.SkipWithError("the view did not load the mail");
            return;
        }
        view->show();
        QApplication::processEvents();
        attachments = view->attachments().size();
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["attachments"] = static_cast<double>(attachments);
}
BENCHMARK(BM_MessageView)->Unit(benchmark::kMillisecond);

// The file in one plain read(), as the view reads it.
bool readWhole(const std::string& path, std::string& out) {
    const int64_t size = fileSize(path);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || size < 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == out.size();
}

// The same file read and loaded by the core alone.
void BM_MimeLoad(benchmark::State& state) {
    const std::string path = bigMailPath();
    for (auto _ : state) {
        std::string bytes;
        if (!readWhole(path, bytes)) {
            state.SkipWithError("the mail could not be read");
            return;
        }
        viv::mime::MimeMessage message;
        message.load(bytes);
        benchmark::DoNotOptimize(message.parts().size());
    }
}
BENCHMARK(BM_MimeLoad)->Unit(benchmark::kMillisecond);

// ---- the ratios ---------------------------------------------------------

QtMessageHandler gQtHandler = nullptr;

// The offscreen platform warns at every window shown that it cannot pass size
// hints on; a line per run would bury the results.
void quietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    gQtHandler(type, context, text);
}

class TimeReporter : public benchmark::ConsoleReporter {
  public:
    TimeReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        // With repetitions the median wins over the single runs.
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            if ((median || r.run_type == Run::RT_Iteration) && !r.error_occurred)
                times[name] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

void printRatio(const TimeReporter& rep, const std::string& what, const std::string& ours,
                const std::string& peer, double goal) {
    auto a = rep.times.find(ours), b = rep.times.find(peer);
    if (a == rep.times.end() || b == rep.times.end() || b->second <= 0) {
        std::printf("%-24s not measured\n", what.c_str());
        return;
    }
    const double ratio = a->second / b->second;
    std::printf("%-24s %9.2f ms / %8.2f ms = %6.2fx  (goal at most %.0fx: %s)\n", what.c_str(), a->second,
                b->second, ratio, goal, ratio <= goal ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!ensureMailbox() || !ensureBigMail()) {
        std::fprintf(stderr, "could not make the inputs in %s\n", folder().c_str());
        return 1;
    }
    gQtHandler = qInstallMessageHandler(quietQtMessages);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    // The memory first, before anything else of this run is held: the model
    // opened as the window opens it, with its first rows drawn.
    const long rssBefore = vmRssKiB();
    const int64_t indexBytes = fileSize(indexPath());
    {
        auto& model = openedModel();
        benchmark::DoNotOptimize(askFirstRows(model));
    }
    const long rssAfter = vmRssKiB();

    // Runs repeat, interleaved, so that a burst of load on a shared machine
    // hits both sides of a ratio; the ratios use the medians. Flags given on
    // the command line come later and win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.3"};
    for (auto& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    allRecords();
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nMailbox of %d mails, index %.1f MiB (median real time):\n", kMails,
                static_cast<double>(indexBytes) / 1048576.0);
    printRatio(reporter, "open + first 50 rows", "BM_OpenModel", "BM_ReadIndex", 5.0);
    for (int c = 0; c < viv::store::kMailListColumns; ++c)
        printRatio(reporter, std::string("sort by ") + kColumnNames[c], "BM_ModelSort/" + std::to_string(c),
                   "BM_StdSort/" + std::to_string(c), 3.0);
    const double rssRatio = static_cast<double>(rssAfter) * 1024.0 / static_cast<double>(indexBytes);
    std::printf("%-24s %9.1f MiB / %8.1f MiB = %6.2fx  (goal under 2x: %s; before opening %.1f MiB)\n",
                "VmRSS after opening", static_cast<double>(rssAfter) / 1024.0,
                static_cast<double>(indexBytes) / 1048576.0, rssRatio, rssRatio < 2.0 ? "met" : "NOT met",
                static_cast<double>(rssBefore) / 1024.0);
    std::printf("\nMail of %.1f MiB with %d attachments:\n",
                static_cast<double>(fileSize(bigMailPath())) / 1048576.0, kAttachments);
    printRatio(reporter, "message view / MIME load", "BM_MessageView", "BM_MimeLoad", 2.0);
    benchmark::Shutdown();
    return 0;
}
