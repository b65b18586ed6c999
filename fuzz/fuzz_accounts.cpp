// A settings file written by hand, loaded as options and accounts: any bytes
// must load without a crash into values inside their ranges, and writing the
// accounts back and loading them again must give the same accounts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checker/AccountStore.h"
#include "checker/CheckerSettings.h"
#include "checker/ColumnWidths.h"

namespace {

using viv::AccountKind;
using viv::MailAccount;

const viv::WebmailTypeNames kTypes = {{"daum", "Daum Mail"}, {"naver", ""}};

void require(bool ok) {
    if (!ok)
        std::abort();
}

// A text the settings format cannot carry unchanged: enclosing quotes and
// blanks at either end are stripped on reading, and control bytes become
// blanks on writing.
bool survivesTheFormat(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return false;
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t'))
        return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

void requireSameText(const std::string& a, const std::string& b) {
    if (survivesTheFormat(a))
        require(a == b);
}

void requireInRange(const MailAccount& a) {
    require(a.intervalMinutes > 0);
    require(a.timerPeriodMs() > 0);
    if (a.kind == AccountKind::Webmail) {
        require(a.webmailType >= -1 && a.webmailType < static_cast<int>(kTypes.size()));
        return;
    }
    require(!a.name.empty() && !a.server.empty() && !a.user.empty());
    require(a.port >= 1 && a.port <= 65535);
    require(a.waitSeconds >= MailAccount::kMinWaitSeconds && a.waitSeconds <= MailAccount::kMaxWaitSeconds);
}

void requireSame(const MailAccount& a, const MailAccount& b) {
    require(a.kind == b.kind);
    // A stored type name that changes on the way (control bytes) may name
    // another type, and with it another title as the account's name.
    if (a.kind != AccountKind::Webmail || survivesTheFormat(a.server)) {
        requireSameText(a.name, b.name);
        if (a.kind != AccountKind::Webmail || a.webmailType < 0)
            requireSameText(a.server, b.server);
        require(a.webmailType == b.webmailType);
    }
    requireSameText(a.user, b.user);
    require(a.password == b.password);  // scrambled to hex digits, so always carried
    require(a.intervalMinutes == b.intervalMinutes);
    require(a.checkEnabled == b.checkEnabled);
    requireSameText(a.columnWidths, b.columnWidths);
    require(a.useSsl == b.useSsl && a.port == b.port && a.waitSeconds == b.waitSeconds);
    require(a.acceptCert == b.acceptCert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    viv::IniDocument ini = viv::IniDocument::parse(text);

    viv::CheckerSettings s = viv::CheckerSettings::load(ini);
    require(static_cast<int>(s.mailCheckType) >= 0 && static_cast<int>(s.mailCheckType) <= 2);
    require(s.doubleClickAction >= 0 && s.doubleClickAction <= 4);
    require(s.pop3ItemLimit >= 0 && s.webPageLimit >= 0 && s.syncMinutes >= 1);
    require(!s.pcSpeaker && !s.timeServer.empty());
    viv::WindowPlacement w = viv::CheckerSettings::windowPlacement(ini);
    require(w.width > 0 && w.height > 0);

    viv::AccountList list;
    viv::loadAccounts(ini, kTypes, list);
    for (size_t i = 0; i < list.size(); ++i) {
        requireInRange(list.at(i));
        (void)viv::columnWidthsFromText(list.at(i).columnWidths, {100, 200, 100, 50});
    }

    for (AccountKind kind : viv::kAllAccountKinds) viv::writeAccountsOfKind(ini, list, kind, kTypes);
    viv::AccountList again;
    viv::loadAccounts(viv::IniDocument::parse(ini.serialize()), kTypes, again);
    require(again.size() == list.size());
    for (size_t i = 0; i < list.size(); ++i) requireSame(list.at(i), again.at(i));
    return 0;
}
