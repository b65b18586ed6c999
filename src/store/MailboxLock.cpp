/*
 * Guards the mailbox window's operations with an optional password kept scrambled in the settings
 * file. isOn and unlock read the settings afresh on each call. toggle rewrites them in a single
 * update, so the flag and the password change together.
 */
#include "store/MailboxLock.h"

#include "base/Scramble.h"

namespace viv::store {

namespace {
constexpr const char* kSection = "SETTING";
constexpr const char* kInvalid = "Invalid password.";
}  // namespace

std::string MailboxLock::password() const {
    return unscramblePassword(settings_.getString(kSection, "MailboxPasswd"));
}

bool MailboxLock::isOn() const {
    // A flag of 1 with no stored password leaves the lock off.
    return settings_.getInt(kSection, "LockMailbox", 0) == 1 && !password().empty();
}

bool MailboxLock::unlock(MailboxPrompter& ui) const {
    if (!isOn())
        return true;
    auto typed = ui.askPassword("Type password.");
    if (!typed || typed->empty())
        return false;
    if (*typed == password())
        return true;
    ui.show(kInvalid, MessageIcon::Stop);
    return false;
}

bool MailboxLock::toggle(MailboxPrompter& ui) {
    if (isOn()) {
        auto typed = ui.askPassword("Type password to cancel mailbox lock.");
        if (!typed)
            return false;
        // Unlike unlock, an empty entry here shows the invalid-password message; only Cancel is
        // silent.
        if (typed->empty() || *typed != password()) {
            ui.show(kInvalid, MessageIcon::Stop);
            return false;
        }
        // Returns whether the settings update succeeded; the password key is removed rather than
        // blanked.
        return settings_
            .update([](IniDocument& ini) {
                ini.setInt(kSection, "LockMailbox", 0);
                ini.removeKey(kSection, "MailboxPasswd");
            })
            .ok();
    }
    auto first = ui.askPassword("Register password.");
    if (!first)
        return false;
    auto second = ui.askPassword("Type the password again to verify.");
    if (!second)
        return false;
    // An empty first entry is refused even when both entries match.
    if (first->empty() || *first != *second) {
        ui.show(kInvalid, MessageIcon::Stop);
        return false;
    }
    std::string scrambled = scramblePassword(*first);
    return settings_
        .update([&](IniDocument& ini) {
            ini.setString(kSection, "MailboxPasswd", scrambled);
            ini.setInt(kSection, "LockMailbox", 1);
        })
        .ok();
}

}  // namespace viv::store
