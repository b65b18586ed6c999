#pragma once
// The ordered accounts of the report window, pages 1 to n (page 0 is the
// alarm page). The list owns its accounts; their addresses stay valid until
// they are removed. The user-interface thread's alone: a worker job gets a
// copy of an account's settings, never the account.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "checker/MailAccount.h"

namespace viv {

class AccountList {
  public:
    // Timer ids below this belong to the program's own timers.
    static constexpr int kFirstTimerId = 7;

    // Appends an account: it takes the next timer id (never reused in the
    // life of the list) and the next page index. Returns the stored account.
    MailAccount& add(MailAccount account);

    // Removes the account on page `pageIndex`; later pages move down by one.
    // Returns false when no account has that page.
    bool removePage(int pageIndex);

    size_t size() const { return accounts_.size(); }
    bool empty() const { return accounts_.empty(); }
    // Account at list position i (page i + 1); i must be below size().
    MailAccount& at(size_t i) { return *accounts_[i]; }
    const MailAccount& at(size_t i) const { return *accounts_[i]; }

    // nullptr when absent.
    MailAccount* byPage(int pageIndex);
    const MailAccount* byPage(int pageIndex) const;
    // First account of that name, ignoring ASCII case; nullptr when none.
    MailAccount* byName(std::string_view name);
    const MailAccount* byName(std::string_view name) const;

    // The accounts of one kind in list order (their order in the section).
    std::vector<MailAccount*> ofKind(AccountKind kind);
    std::vector<const MailAccount*> ofKind(AccountKind kind) const;

    // The id the next added account will take.
    int nextTimerId() const { return nextTimerId_; }

    // Set once the shut-down save has run, so that it runs at most once.
    bool shutdownSaved = false;

  private:
    void renumberPages();

    std::vector<std::unique_ptr<MailAccount>> accounts_;
    int nextTimerId_ = kFirstTimerId;
};

}  // namespace viv
