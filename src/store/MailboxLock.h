#pragma once
// The password that guards the mailbox window's operations, kept in the
// composer's settings file ([SETTING] LockMailbox, MailboxPasswd scrambled).
#include "platform/ProfileFile.h"
#include "store/MailboxPrompter.h"

namespace viv::store {

class MailboxLock {
  public:
    explicit MailboxLock(ProfileFile settings) : settings_(std::move(settings)) {}

    // On when LockMailbox is 1 and a password is stored.
    bool isOn() const;
    // Succeeds at once when the lock is off; otherwise asks "Type password."
    // and succeeds only for the exact, non-empty password ("Invalid
    // password." for a wrong one, silence for Cancel or an empty text).
    bool unlock(MailboxPrompter& ui) const;
    // Switches the lock off (the right password) or on (a password typed
    // twice the same). Returns whether the state changed.
    bool toggle(MailboxPrompter& ui);

  private:
    std::string password() const;
    ProfileFile settings_;
};

}  // namespace viv::store
