/*
 * Parses a mail date token by token. skipSeparators steps over punctuation and parenthesised
 * comments. Letter runs go to takeWord, which fills the weekday, month or zone from the tables.
 * Digit runs go to readTime or takeNumber, and both fill one DateFields. ParseMailDate then checks
 * that a day, month and year were found, normalises the month, turns the civil date into days
 * since 1970 with daysFromCivil, and adds the time and zone offset in 64-bit arithmetic before
 * narrowing to int32_t.
 */
#include "mail/MailDate.h"

#include <array>
#include <limits>

#include "base/Strings.h"

namespace viv {

namespace {

struct Zone {
    std::string_view name;
    int minutesWest;
};

constexpr std::array<std::string_view, 7> kShortDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Minutes to add to the wall time to get UTC.
constexpr std::array<Zone, 44> kZones = {{
    {"GMT", 0},     {"UTC", 0},     {"UT", 0},      {"WET", 0},     {"BST", -60},   {"WAT", 60},
    {"AST", 240},   {"ADT", 180},   {"EST", 300},   {"EDT", 240},   {"CST", 360},   {"CDT", 300},
    {"MST", 420},   {"MDT", 360},   {"PST", 480},   {"PDT", 420},   {"YST", 540},   {"YDT", 480},
    {"HST", 600},   {"HDT", 540},   {"CAT", 600},   {"AHST", 600},  {"NT", 660},    {"IDLW", 720},
    {"CET", -60},   {"MET", -60},   {"MEWT", -60},  {"MEST", -120}, {"CEST", -120}, {"MESZ", -120},
    {"FWT", -60},   {"FST", -120},  {"EET", -120},  {"WAST", -420}, {"WADT", -480}, {"CCT", -480},
    {"JST", -540},  {"EAST", -600}, {"EADT", -660}, {"GST", -600},  {"NZT", -720},  {"NZST", -720},
    {"NZDT", -780}, {"IDLE", -720},
}};

// Values beyond this are all "too large" for every use below, so long digit
// runs saturate here instead of overflowing.
constexpr int64_t kNumberCap = 1'000'000'000'000LL;

// ASCII-only tests that use no locale functions, so the parse does not depend on the process
// locale.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the index of the first entry equal to `word` regardless of case, so weekday and month
// indexes both start at 0 (Monday, January); -1 when none matches.
template <size_t N>
int lookup(const std::array<std::string_view, N>& table, std::string_view word) {
    for (size_t i = 0; i < N; ++i)
        if (iequals(table[i], word))
            return static_cast<int>(i);
    return -1;
}

const Zone* lookupZone(std::string_view word) {
    for (const Zone& z : kZones)
        if (iequals(z.name, word))
            return &z;
    return nullptr;
}

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar (m 1..12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Moves the year start to March so the leap day is the last day of its year; e.g. 1970-01-01
    // gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Skips everything that is neither a letter nor a digit; parenthesised
// comments (nested, with backslash escapes) are skipped whole.
size_t skipSeparators(std::string_view s, size_t i) {
    while (i < s.size() && !isLetter(s[i]) && !isDigit(s[i])) {
        if (s[i] != '(') {
            ++i;
            continue;
        }
        // Depth starts at 0, so the opening "(" itself raises it to 1. A backslash hides the next
        // byte, so "\)" does not close. An unclosed comment consumes the rest of the text.
        int depth = 0;
        while (i < s.size()) {
            char c = s[i++];
            if (c == '\\') {
                if (i < s.size())
                    ++i;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0)
                    break;
            }
        }
    }
    return i;
}

// Up to two digits at s[i]; -1 when there is none.
int twoDigits(std::string_view s, size_t& i) {
    // Greedy up to two digits: "123" gives 12 and leaves i on the "3" for the caller.
    if (i >= s.size() || !isDigit(s[i]))
        return -1;
    int v = s[i++] - '0';
    if (i < s.size() && isDigit(s[i]))
        v = v * 10 + (s[i++] - '0');
    return v;
}

// "h:m:s" with one or two digits per field at s[i]; advances i past it.
bool readTime(std::string_view s, size_t& i, int& hour, int& minute, int& second) {
    // Works on the copy j so that i is unchanged on failure, and the caller can then read the same
    // digits as a plain number.
    size_t j = i;
    const int h = twoDigits(s, j);
    if (h < 0 || j >= s.size() || s[j] != ':')
        return false;
    ++j;
    const int m = twoDigits(s, j);
    if (m < 0 || j >= s.size() || s[j] != ':')
        return false;
    ++j;
    const int sec = twoDigits(s, j);
    if (sec < 0)
        return false;
    i = j;
    hour = h;
    minute = m;
    second = sec;
    return true;
}

// The compact form can give a month of -1, so "unset" needs its own value.
constexpr int kUnsetMonth = -1000;

// -1 marks weekday, day, year and hour as unset. expectDay tells takeNumber that the next number
// in 1..31 is a day; it starts true, so "12 Jan 2024" takes 12 as the day.
struct DateFields {
    int weekday = -1;
    int month = kUnsetMonth;
    int64_t day = -1;
    int64_t year = -1;
    int hour = -1, minute = 0, second = 0;
    bool zoneSet = false;
    int64_t zoneSeconds = 0;
    bool expectDay = true;
};

bool takeWord(DateFields& f, std::string_view word) {
    if (f.weekday < 0) {
        // Words of up to three letters are looked up only among the short names and longer ones
        // only among the long names, so "Tues" matches no weekday. A failed lookup leaves -1, so
        // the slot stays free.
        f.weekday = word.size() <= 3 ? lookup(kShortDays, word) : lookup(kLongDays, word);
        if (f.weekday >= 0)
            return true;
    }
    if (f.month == kUnsetMonth) {
        const int m = lookup(kMonths, word);
        if (m >= 0) {
            f.month = m;
            return true;
        }
    }
    if (f.zoneSet)
        return false;
    const Zone* z = lookupZone(word);
    if (!z)
        return false;
    f.zoneSet = true;
    f.zoneSeconds = static_cast<int64_t>(z->minutesWest) * 60;
    return true;
}

bool takeNumber(DateFields& f, int64_t value, size_t digits, char before) {
    if (!f.zoneSet && (before == '+' || before == '-') && digits == 4) {
        // A four-digit signed number of 1300 or more is taken as a zero offset.
        if (value >= 1300)
            value = 0;
        // "+0930" gives 30*60 + 9*3600 = 34200 seconds, stored as -34200 because zoneSeconds is
        // the amount added to reach UTC.
        int64_t offset = (value % 100) * 60 + (value / 100) * 3600;
        f.zoneSeconds = before == '+' ? -offset : offset;
        f.zoneSet = true;
        return true;
    }
    // "20240315" gives year 2024, month index 2 and day 15. A month of "00" gives index -1, which
    // ParseMailDate rolls back into December of the year before.
    if (digits == 8 && f.year < 0 && f.month == kUnsetMonth && f.day < 0) {
        f.year = value / 10000;
        f.month = static_cast<int>((value % 10000) / 100) - 1;
        f.day = value % 100;
        return true;
    }
    // The first number seen here clears expectDay. A value outside 1..31 falls through to become
    // the year, and setting the year re-arms expectDay while no day is known. So "2024 Mar 5"
    // reads 2024 as the year and 5 as the day.
    if (f.expectDay) {
        if (f.day >= 0)
            return false;
        f.expectDay = false;
        if (value > 0 && value < 32) {
            f.day = value;
            return true;
        }
    }
    if (f.year >= 0)
        return false;
    // Two-digit years: 0 gives 2000, 70 gives 2070, 71 gives 1971; 1900 and above are kept as
    // written.
    f.year = value < 1900 ? (value <= 70 ? value + 2000 : value + 1900) : value;
    if (f.day < 0)
        f.expectDay = true;
    return true;
}

}  // namespace

int32_t ParseMailDate(std::string_view s) {
    if (s.empty())
        return kMailDateInvalid;
    DateFields f;
    size_t i = 0;
    // Only six tokens are read; separators and comments do not count, and anything after the sixth
    // token is ignored.
    for (int token = 0; token < 6; ++token) {
        i = skipSeparators(s, i);
        if (i >= s.size())
            break;
        if (isLetter(s[i])) {
            size_t start = i;
            while (i < s.size() && isLetter(s[i])) ++i;
            if (!takeWord(f, s.substr(start, i - start)))
                return kMailDateInvalid;
            continue;
        }
        // Only the first "h:m:s" is taken as the time; a later one is read as plain numbers.
        if (f.hour < 0 && readTime(s, i, f.hour, f.minute, f.second))
            continue;
        // skipSeparators has already passed over the sign, so for "+0900" the byte before the
        // digits is "+".
        const char before = i > 0 ? s[i - 1] : '\0';
        int64_t value = 0;
        size_t digits = 0;
        while (i < s.size() && isDigit(s[i])) {
            // The value stops growing at kNumberCap, but digits still counts every digit, so a
            // long run is never mistaken for the four- or eight-digit forms.
            if (value < kNumberCap)
                value = value * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        if (!takeNumber(f, value, digits, before))
            return kMailDateInvalid;
    }
    if (f.hour < 0)
        f.hour = f.minute = f.second = 0;
    if (f.day < 0 || f.month == kUnsetMonth || f.year < 0)
        return kMailDateInvalid;
    // Checked before any arithmetic, so a huge year cannot overflow the day count.
    if (f.year > 2037)
        return kMailDateMax;

    // Months out of range (from the compact form) roll into neighbouring years.
    int64_t year = f.year + f.month / 12;
    int64_t month = f.month % 12;
    // Integer division truncates toward zero: month -1 leaves the year unchanged and a remainder
    // of -1, which becomes 11 in the year before.
    if (month < 0) {
        month += 12;
        --year;
    }
    // The day is added as an offset from the 1st, so day 31 of a 30-day month rolls into the next
    // month instead of failing.
    const int64_t days = daysFromCivil(year, month + 1, 1) + (f.day - 1);
    // E.g. 1970-01-02 09:00 +0900 gives 86400 + 32400 - 32400 = 86400.
    const int64_t t = days * 86400 + f.hour * 3600 + f.minute * 60 + f.second + f.zoneSeconds;
    if (t > std::numeric_limits<int32_t>::max())
        return kMailDateMax;
    if (t < std::numeric_limits<int32_t>::min())
        return kMailDateInvalid;
    return static_cast<int32_t>(t);
}

}  // namespace viv
