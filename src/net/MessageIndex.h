#pragma once
// What a mail server listed about its messages, keyed by message number:
// sizes, unique identifiers, and the number of each identifier. The first
// entry for a number (or identifier) wins, so a repeated line from a server
// never replaces what was listed before it.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace viv::net {

class MessageIndex {
public:
    void clear() {
        clearSizes();
        clearUids();
    }
    void clearSizes() { sizes_.clear(); }
    void clearUids() {
        uids_.clear();
        numberOfUid_.clear();
    }

    void addSize(int64_t number, int64_t size) { sizes_.emplace(number, size); }
    void addUid(int64_t number, const std::string& uid) {
        if (uids_.emplace(number, uid).second) numberOfUid_.emplace(uid, number);
    }

    // The listed value, or null when the number (identifier) was not listed.
    const int64_t* size(int64_t number) const {
        auto it = sizes_.find(number);
        return it == sizes_.end() ? nullptr : &it->second;
    }
    const std::string* uid(int64_t number) const {
        auto it = uids_.find(number);
        return it == uids_.end() ? nullptr : &it->second;
    }
    const int64_t* numberOf(const std::string& uid) const {
        auto it = numberOfUid_.find(uid);
        return it == numberOfUid_.end() ? nullptr : &it->second;
    }
    bool listed(int64_t number) const { return sizes_.count(number) || uids_.count(number); }

private:
    std::unordered_map<int64_t, int64_t> sizes_;
    std::unordered_map<int64_t, std::string> uids_;
    std::unordered_map<std::string, int64_t> numberOfUid_;
};

}  // namespace viv::net
