#pragma once
// What a mail server listed about its messages, keyed by message number:
// sizes, unique identifiers, and the number of each identifier. The first
// entry for a number (or identifier) wins, so a repeated line from a server
// never replaces what was listed before it.
//
// A listing can hold millions of entries, so they are kept compactly: the
// identifiers' bytes in one arena, fixed-size records pointing into it, and
// sorted index vectors built once when the listing is first looked up.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Strings.h"

namespace viv::net {

// Listed sizes worth judging a body by: below this, line-end and encoding
// differences make a short body no sign of a lost mail.
inline constexpr int64_t kJudgedSize = 512;

// Why a message body of `received` bytes cannot be the mail listed with
// `listedSize` bytes (negative when unknown), or nullopt when it can: an
// empty body, or one under half of a listed size above kJudgedSize. Listed
// sizes count CRLF line ends, as received bodies do.
inline std::optional<std::string> implausibleBody(size_t received, int64_t listedSize) {
    if (received == 0)
        return std::string("empty message body");
    if (listedSize > kJudgedSize && static_cast<uint64_t>(received) * 2 < static_cast<uint64_t>(listedSize))
        return format("message body much shorter than its listed size (%zu of %lld bytes)", received,
                      static_cast<long long>(listedSize));
    return std::nullopt;
}

class MessageIndex {
  public:
    // Entries past this count are refused: no real mailbox lists more.
    static constexpr size_t kMaxEntries = 10'000'000;

    void clear() {
        clearSizes();
        clearUids();
    }
    void clearSizes() {
        std::vector<Size>().swap(sizes_);
        sizesReady_ = true;
    }
    void clearUids() {
        std::string().swap(arena_);
        std::vector<Uid>().swap(uids_);
        std::vector<uint32_t>().swap(byNumber_);
        std::vector<uint32_t>().swap(byUid_);
        uidsReady_ = true;
        uidsAscending_ = true;
    }

    // False when the entry cannot be held (number out of range, or the
    // listing is already at kMaxEntries); the listing is then broken.
    bool addSize(int64_t number, int64_t size) {
        if (number < 0 || number > UINT32_MAX || sizes_.size() >= kMaxEntries)
            return false;
        sizes_.push_back({static_cast<uint32_t>(number), size});
        sizesReady_ = false;
        return true;
    }
    bool addUid(int64_t number, std::string_view uid) {
        if (number < 0 || number > UINT32_MAX || uid.size() > UINT32_MAX || uids_.size() >= kMaxEntries)
            return false;
        if (!uids_.empty() && number <= uids_.back().number)
            uidsAscending_ = false;
        uids_.push_back({arena_.size(), static_cast<uint32_t>(number), static_cast<uint32_t>(uid.size())});
        arena_.append(uid);
        uidsReady_ = false;
        return true;
    }

    // The listed value, or null when the number (identifier) was not listed.
    const int64_t* size(int64_t number) const {
        prepareSizes();
        auto it = std::lower_bound(sizes_.begin(), sizes_.end(), number,
                                   [](const Size& s, int64_t n) { return s.number < n; });
        return it != sizes_.end() && it->number == number ? &it->size : nullptr;
    }
    std::optional<std::string_view> uid(int64_t number) const {
        prepareNumbers();
        size_t lo = 0, hi = uidCount();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (byNumberAt(mid).number < number)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == uidCount() || byNumberAt(lo).number != number)
            return std::nullopt;
        return text(byNumberAt(lo));
    }
    const int64_t* numberOf(std::string_view uid) const {
        prepareUidOrder();
        auto it = std::lower_bound(byUid_.begin(), byUid_.end(), uid,
                                   [this](uint32_t i, std::string_view u) { return text(uids_[i]) < u; });
        if (it == byUid_.end() || text(uids_[*it]) != uid)
            return nullptr;
        found_ = uids_[*it].number;
        return &found_;
    }
    bool listed(int64_t number) const { return size(number) || uid(number); }

  private:
    struct Size {
        uint32_t number;
        int64_t size;
    };
    struct Uid {
        uint64_t offset;  // into arena_
        uint32_t number;
        uint32_t length;
    };

    std::string_view text(const Uid& u) const { return std::string_view(arena_).substr(u.offset, u.length); }
    // Entries in number order, the first listed of each number only.
    size_t uidCount() const { return uidsAscending_ ? uids_.size() : byNumber_.size(); }
    const Uid& byNumberAt(size_t i) const { return uidsAscending_ ? uids_[i] : uids_[byNumber_[i]]; }

    void prepareSizes() const {
        if (sizesReady_)
            return;
        std::stable_sort(sizes_.begin(), sizes_.end(),
                         [](const Size& a, const Size& b) { return a.number < b.number; });
        sizes_.erase(std::unique(sizes_.begin(), sizes_.end(),
                                 [](const Size& a, const Size& b) { return a.number == b.number; }),
                     sizes_.end());
        sizesReady_ = true;
    }
    void prepareNumbers() const {
        if (uidsReady_)
            return;
        // Servers list in ascending order; only another order needs an index.
        byNumber_.clear();
        if (!uidsAscending_) {
            byNumber_.resize(uids_.size());
            for (size_t i = 0; i < uids_.size(); ++i) byNumber_[i] = static_cast<uint32_t>(i);
            std::stable_sort(byNumber_.begin(), byNumber_.end(),
                             [this](uint32_t a, uint32_t b) { return uids_[a].number < uids_[b].number; });
            byNumber_.erase(
                std::unique(byNumber_.begin(), byNumber_.end(),
                            [this](uint32_t a, uint32_t b) { return uids_[a].number == uids_[b].number; }),
                byNumber_.end());
        }
        byUid_.clear();
        uidsReady_ = true;
    }
    // Identifiers in order; of equal ones the first listed comes first.
    void prepareUidOrder() const {
        prepareNumbers();
        if (!byUid_.empty() || uidCount() == 0)
            return;
        byUid_.reserve(uidCount());
        for (size_t i = 0; i < uidCount(); ++i)
            byUid_.push_back(uidsAscending_ ? static_cast<uint32_t>(i) : byNumber_[i]);
        std::sort(byUid_.begin(), byUid_.end(), [this](uint32_t a, uint32_t b) {
            std::string_view x = text(uids_[a]), y = text(uids_[b]);
            return x < y || (x == y && a < b);
        });
    }

    mutable std::vector<Size> sizes_;
    mutable bool sizesReady_ = true;
    std::string arena_;
    std::vector<Uid> uids_;  // in the order listed
    bool uidsAscending_ = true;
    mutable std::vector<uint32_t> byNumber_;
    mutable std::vector<uint32_t> byUid_;
    mutable bool uidsReady_ = true;
    mutable int64_t found_ = 0;
};

}  // namespace viv::net
