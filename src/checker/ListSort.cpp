#include "checker/ListSort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Strings.h"

namespace viv {

namespace {

template <typename T>
std::weak_ordering byValue(const std::optional<T>& a, const std::optional<T>& b, const std::string& ta,
                           const std::string& tb) {
    if (a && b)
        return *a <=> *b;
    if (a || b)
        return a ? std::weak_ordering::greater : std::weak_ordering::less;
    return ta.compare(tb) <=> 0;
}

// A page may list a hundred thousand mails. Sorting them with a stable sort
// that moves the ~200-byte rows as it compares them, through std::optional,
// costs many times the sort of their keys alone, so sortRows works apart from
// the rows: it reads each row's key once, orders the keys beside the rows'
// indices (the index deciding between equal keys, which gives the stable
// order), and then moves every row once to its place.

// order[i] is the index of the row that goes to place i.
using Order = std::vector<uint64_t>;

template <typename Key>
struct Slot {
    Key key;
    uint64_t index;
};

// Sorts slots ascending by key, or descending when asked; equal keys in
// ascending index order either way, as a stable sort leaves them.
template <typename Key>
void sortSlots(std::vector<Slot<Key>>& slots, bool descending) {
    if (descending)
        std::sort(slots.begin(), slots.end(), [](const Slot<Key>& a, const Slot<Key>& b) {
            const auto c = a.key <=> b.key;
            return c != 0 ? c > 0 : a.index < b.index;
        });
    else
        std::sort(slots.begin(), slots.end(), [](const Slot<Key>& a, const Slot<Key>& b) {
            const auto c = a.key <=> b.key;
            return c != 0 ? c < 0 : a.index < b.index;
        });
}

template <typename Key>
void appendIndices(const std::vector<Slot<Key>>& slots, Order& order) {
    for (const Slot<Key>& s : slots) order.push_back(s.index);
}

// A text's first eight bytes as a big-endian number (zeros after its end):
// two texts whose numbers differ order as the numbers do, so most
// comparisons are settled without reading the texts themselves.
uint64_t leadingBytes(std::string_view text) {
    uint64_t lead = 0;
    for (size_t i = 0; i < 8; ++i)
        lead = lead << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    return lead;
}

struct TextKey {
    uint64_t lead;
    std::string_view text;

    std::strong_ordering operator<=>(const TextKey& o) const {
        return lead != o.lead ? lead <=> o.lead : text.compare(o.text) <=> 0;
    }
};

void orderByText(const std::vector<MailListItem>& rows, std::string MailListItem::*text, bool descending,
                 Order& order) {
    std::vector<Slot<TextKey>> slots;
    slots.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& t = rows[i].*text;
        slots.push_back({{leadingBytes(t), t}, i});
    }
    sortSlots(slots, descending);
    appendIndices(slots, order);
}

// An unsigned number whose ascending order is the value's, or its reverse.
uint64_t orderedBits(int64_t value, bool descending) {
    const uint64_t bits = static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
    return descending ? ~bits : bits;
}

// Sorts numbers ascending by their bits from `low` to `low + width` (the bits
// above are zero), equal ones keeping their order: a radix sort, least
// significant digit first, whose passes each read and write the numbers once
// where a comparison sort looks at each of them some seventeen times.
void radixSort(std::vector<uint64_t>& keys, int low, int width) {
    constexpr int kDigitBits = 8;
    constexpr uint64_t kDigitMask = (uint64_t{1} << kDigitBits) - 1;
    using Counts = std::array<size_t, kDigitMask + 1>;
    const size_t n = keys.size();
    const int passes = (width + kDigitBits - 1) / kDigitBits;
    if (n < 2 || passes == 0)
        return;
    // The digit counts of every pass, from one reading.
    std::vector<Counts> counts(passes);
    for (uint64_t k : keys)
        for (int p = 0; p < passes; ++p) ++counts[p][(k >> (low + p * kDigitBits)) & kDigitMask];
    std::vector<uint64_t> moved(n);
    for (int p = 0; p < passes; ++p) {
        const int shift = low + p * kDigitBits;
        Counts& next = counts[p];
        // A digit all numbers share leaves their order as it is.
        if (next[(keys[0] >> shift) & kDigitMask] == n)
            continue;
        size_t at = 0;
        for (size_t& c : next) at += std::exchange(c, at);
        for (uint64_t k : keys) moved[next[(k >> shift) & kDigitMask]++] = k;
        keys.swap(moved);
    }
}

// Date and Size: the rows with a value by it; the rows without one by their
// texts, before the others ascending and after them descending, as
// compareRows has it.
//
// The values of a real list span far less than 64 bits (dates some decades,
// sizes some gigabytes), so a value's distance from the smallest one and the
// row's index fit together in one 64-bit number, the index in the low bits:
// those numbers, made in index order, go through a stable radix sort on their
// value bits. A span too wide for that sorts (value, index) pairs instead.
template <typename T>
void orderByValue(const std::vector<MailListItem>& rows, std::optional<T> MailListItem::*value,
                  std::string MailListItem::*text, bool descending, Order& order) {
    const size_t n = rows.size();
    // First each row's number at its index (order is the scratch space), the
    // rows without a value aside, in index order.
    std::vector<Slot<std::string_view>> bare;
    uint64_t lo = UINT64_MAX, hi = 0;
    order.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const std::optional<T>& v = rows[i].*value;
        if (v) {
            const uint64_t bits = orderedBits(static_cast<int64_t>(*v), descending);
            lo = std::min(lo, bits);
            hi = std::max(hi, bits);
            order[i] = bits;
        } else {
            bare.push_back({rows[i].*text, i});
        }
    }
    const bool anyValue = lo <= hi;
    const int indexBits = std::bit_width(n - 1);
    const int valueBits = anyValue ? std::bit_width(hi - lo) : 0;
    const bool packs = indexBits + valueBits <= 64;
    std::vector<Slot<uint64_t>> wide;
    if (!packs)
        wide.reserve(n - bare.size());
    // Then the valued rows' numbers to the front (in place: none moves up).
    size_t kept = 0;
    auto nextBare = bare.begin();
    for (size_t i = 0; i < n; ++i) {
        if (nextBare != bare.end() && nextBare->index == i) {
            ++nextBare;
            continue;
        }
        if (packs)
            order[kept++] = (order[i] - lo) << indexBits | i;
        else
            wide.push_back({order[i], i});
    }
    order.resize(kept);
    if (packs) {
        radixSort(order, indexBits, valueBits);
        const uint64_t indexMask = (uint64_t{1} << indexBits) - 1;
        for (uint64_t& o : order) o &= indexMask;
    } else {
        // Already reversed for descending: ascending numbers are the order wanted.
        sortSlots(wide, false);
        appendIndices(wide, order);
    }
    sortSlots(bare, descending);
    if (descending) {
        appendIndices(bare, order);
    } else {
        order.insert(order.begin(), bare.size(), 0);
        for (size_t i = 0; i < bare.size(); ++i) order[i] = bare[i].index;
    }
}

// Asks for a row's memory ahead of its move: the rows a permutation takes in
// turn lie scattered over a list far larger than the caches, and waiting for
// each costs more than moving it.
void prefetchRow(const MailListItem& row) {
    const char* bytes = reinterpret_cast<const char*>(&row);
    for (size_t offset = 0; offset < sizeof(MailListItem); offset += 64)
        __builtin_prefetch(bytes + offset, 1);
    __builtin_prefetch(bytes + sizeof(MailListItem) - 1, 1);
}

// Puts rows[order[i]] at i by following each cycle of the permutation with
// one row held aside, so every row that changes place moves once and no
// second list of rows is needed; a scout walks the cycle some rows ahead to
// prefetch them. order is used up.
void applyOrder(std::vector<MailListItem>& rows, Order& order) {
    constexpr int kAhead = 8;
    for (uint64_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        uint64_t scout = start;
        for (int i = 0; i < kAhead; ++i) {
            scout = order[scout];
            prefetchRow(rows[scout]);
        }
        MailListItem held = std::move(rows[start]);
        uint64_t to = start;
        for (;;) {
            const uint64_t from = order[to];
            order[to] = to;
            if (from == start)
                break;
            scout = order[scout];
            prefetchRow(rows[scout]);
            rows[to] = std::move(rows[from]);
            to = from;
        }
        rows[to] = std::move(held);
    }
}

}  // namespace

std::weak_ordering compareRows(const MailListItem& a, const MailListItem& b, ListColumn column) {
    switch (column) {
        case ListColumn::From:
            return a.from.compare(b.from) <=> 0;
        case ListColumn::Subject:
            return a.subject.compare(b.subject) <=> 0;
        case ListColumn::Date:
            return byValue(a.date, b.date, a.dateText, b.dateText);
        case ListColumn::Size:
            return byValue(a.sizeBytes, b.sizeBytes, a.sizeText, b.sizeText);
    }
    return std::weak_ordering::equivalent;
}

// The same order as std::stable_sort with compareRows (reversed for
// descending), reached without comparing or moving rows while sorting.
void sortRows(std::vector<MailListItem>& rows, ListColumn column, bool descending) {
    if (rows.size() < 2)
        return;
    Order order;
    order.reserve(rows.size());
    switch (column) {
        case ListColumn::From:
            orderByText(rows, &MailListItem::from, descending, order);
            break;
        case ListColumn::Subject:
            orderByText(rows, &MailListItem::subject, descending, order);
            break;
        case ListColumn::Date:
            orderByValue(rows, &MailListItem::date, &MailListItem::dateText, descending, order);
            break;
        case ListColumn::Size:
            orderByValue(rows, &MailListItem::sizeBytes, &MailListItem::sizeText, descending, order);
            break;
    }
    applyOrder(rows, order);
}

void sortRows(std::vector<MailListItem>& rows, const ListSortOrder& order) {
    if (order.column)
        sortRows(rows, *order.column, order.descending);
}

std::optional<int64_t> parseSizeText(std::string_view text) {
    text = trimView(text);
    size_t i = 0;
    double whole = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            whole = whole * 10 + (c - '0');
            digits = true;
        } else if (c != ',' || !digits) {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        bool fraction = false;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
            whole += (text[i] - '0') * scale;
            fraction = true;
        }
        if (!fraction)
            return std::nullopt;
    }
    std::string_view unit = trimView(text.substr(i));
    double factor;
    if (unit.empty() || iequals(unit, "B") || iequals(unit, "bytes"))
        factor = 1;
    else if (iequals(unit, "K") || iequals(unit, "KB"))
        factor = 1024.0;
    else if (iequals(unit, "M") || iequals(unit, "MB"))
        factor = 1048576.0;
    else if (iequals(unit, "G") || iequals(unit, "GB"))
        factor = 1073741824.0;
    else
        return std::nullopt;
    double bytes = std::round(whole * factor);
    // A text of absurd length reads as no size rather than overflowing.
    if (!(bytes < 9.0e18))
        return std::nullopt;
    return static_cast<int64_t>(bytes);
}

}  // namespace viv
