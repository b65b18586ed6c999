/*
 * Keeps the accounts in a vector of unique_ptr, so an account's address survives vector growth and
 * the removal of other accounts. List position i is always page i + 1: add assigns the page, and
 * renumberPages restores the numbering after each removal. Timer ids only grow.
 */
#include "checker/AccountList.h"

#include "base/Strings.h"

namespace viv {

MailAccount& AccountList::add(MailAccount account) {
    // Post-increment means the first account gets kFirstTimerId, and a removal never gives its id
    // back.
    account.timerId = nextTimerId_++;
    // This is computed before push_back, so it equals the new account's position plus one.
    account.pageIndex = static_cast<int>(accounts_.size()) + 1;
    accounts_.push_back(std::make_unique<MailAccount>(std::move(account)));
    return *accounts_.back();
}

bool AccountList::removePage(int pageIndex) {
    if (pageIndex < 1 || static_cast<size_t>(pageIndex) > accounts_.size())
        return false;
    accounts_.erase(accounts_.begin() + (pageIndex - 1));
    // Removing page 2 of 4 moves the old pages 3 and 4 to 2 and 3.
    renumberPages();
    return true;
}

void AccountList::renumberPages() {
    for (size_t i = 0; i < accounts_.size(); ++i) accounts_[i]->pageIndex = static_cast<int>(i) + 1;
}

MailAccount* AccountList::byPage(int pageIndex) {
    if (pageIndex < 1 || static_cast<size_t>(pageIndex) > accounts_.size())
        return nullptr;
    return accounts_[pageIndex - 1].get();
}

const MailAccount* AccountList::byPage(int pageIndex) const {
    // The non-const lookup modifies nothing, so casting const away only reuses it.
    return const_cast<AccountList*>(this)->byPage(pageIndex);
}

MailAccount* AccountList::byName(std::string_view name) {
    for (auto& a : accounts_)
        if (iequals(a->name, name))
            return a.get();
    return nullptr;
}

const MailAccount* AccountList::byName(std::string_view name) const {
    return const_cast<AccountList*>(this)->byName(name);
}

std::vector<MailAccount*> AccountList::ofKind(AccountKind kind) {
    std::vector<MailAccount*> out;
    for (auto& a : accounts_)
        if (a->kind == kind)
            out.push_back(a.get());
    return out;
}

std::vector<const MailAccount*> AccountList::ofKind(AccountKind kind) const {
    std::vector<const MailAccount*> out;
    for (const auto& a : accounts_)
        if (a->kind == kind)
            out.push_back(a.get());
    return out;
}

}  // namespace viv
