/*
 * Translates between the AccountList and the numbered keys of the settings file, and keeps
 * uidl.ini and the WEBPAGE section in step when an account is renamed or removed. Loading walks
 * each kind's section up to entryCount and builds accounts through readWebmail or
 * readMailServerAccount. Saving clears the kind's account keys and rewrites them from the list
 * through writeAccount, so the numbering in the file follows the kind's list order. Results report
 * timers and pages for the caller to act on.
 */
#include "checker/AccountStore.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/Scramble.h"
#include "base/Strings.h"
#include "platform/Files.h"

namespace viv {

namespace {

// writeAccount compares a name with this text to decide whether to store the name empty.
constexpr const char* kUnknownTypeTitle = "???";

// Builds the numbered key of one entry: key("SERVER", 3) gives "SERVER3".
std::string key(const char* name, size_t index) {
    return name + std::to_string(index);
}

// Names of the numbered keys an account entry may have.
constexpr const char* kAccountKeys[] = {"MAILBOX", "SERVER",   "USER",   "PASSWORD", "INTERVAL",  "CHECK",
                                        "COLUMN",  "WAITTIME", "USESSL", "PORT",     "ACCEPTCERT"};

// True for COUNT and "<account key><digits>", the keys a section rewrite owns.
bool isAccountKey(std::string_view k) {
    if (iequals(k, "COUNT"))
        return true;
    for (const char* name : kAccountKeys) {
        std::string_view n(name);
        // The key must be longer than the name, so a bare "PORT" is not an account key; "PORT12"
        // is, and "PORTX" fails the digit test.
        if (k.size() <= n.size() || !istartsWith(k, n))
            continue;
        std::string_view digits = k.substr(n.size());
        // all_of over an empty range would be true; the length test above rules that case out.
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

// COUNT, but never more than the section could describe: every stored
// entry has at least one key of its own.
size_t entryCount(const IniDocument& ini, std::string_view section) {
    int count = ini.getInt(section, "COUNT", 0);
    if (count <= 0)
        return 0;
    // Example: COUNT=50 in a section holding 12 keys reads at most 12 entries. A missing, zero or
    // negative COUNT reads none.
    size_t bound = std::min(ini.keys(section).size(), static_cast<size_t>(kMaxAccountsPerKind));
    return std::min(static_cast<size_t>(count), bound);
}

MailAccount readWebmail(const IniDocument& ini, size_t i, const WebmailTypeNames& types) {
    const std::string_view sec = accountSectionName(AccountKind::Webmail);
    MailAccount a;
    a.kind = AccountKind::Webmail;
    a.server = ini.getString(sec, key("SERVER", i));
    // The type is looked up from SERVER before the name is read, because an empty MAILBOX falls
    // back to the type's title.
    a.webmailType = findWebmailType(types, a.server);
    a.name = ini.getString(sec, key("MAILBOX", i));
    if (a.name.empty())
        a.name = webmailTypeTitle(types, a.webmailType);
    a.user = ini.getString(sec, key("USER", i));
    a.password = unscramblePassword(ini.getString(sec, key("PASSWORD", i)));
    a.intervalMinutes = ini.getInt(sec, key("INTERVAL", i), MailAccount::kDefaultWebmailInterval);
    // A zero or negative period becomes the default here instead of dropping the entry, unlike
    // POP3 and IMAP.
    if (a.intervalMinutes <= 0)
        a.intervalMinutes = MailAccount::kDefaultWebmailInterval;
    a.checkEnabled = ini.getInt(sec, key("CHECK", i), 1) != 0;
    a.columnWidths = ini.getString(sec, key("COLUMN", i));
    return a;
}

std::optional<MailAccount> readMailServerAccount(const IniDocument& ini, AccountKind kind, size_t i) {
    const std::string_view sec = accountSectionName(kind);
    MailAccount a;
    a.kind = kind;
    a.name = ini.getString(sec, key("MAILBOX", i));
    a.server = ini.getString(sec, key("SERVER", i));
    a.user = ini.getString(sec, key("USER", i));
    // On nullopt, loadAccounts skips the entry and leaves the file untouched.
    if (a.name.empty() || a.server.empty() || a.user.empty())
        return std::nullopt;
    std::string scrambled = ini.getString(sec, key("PASSWORD", i));
    // An empty stored password is accepted for POP3 only.
    if (kind == AccountKind::Imap && scrambled.empty())
        return std::nullopt;
    a.password = unscramblePassword(scrambled);
    a.intervalMinutes = ini.getInt(sec, key("INTERVAL", i), 0);
    if (a.intervalMinutes <= 0)
        return std::nullopt;
    a.useSsl = ini.getInt(sec, key("USESSL", i), 0) != 0;
    a.port = MailAccount::portFromStored(kind, a.useSsl, ini.getInt(sec, key("PORT", i), 0));
    a.checkEnabled = ini.getInt(sec, key("CHECK", i), 1) != 0;
    a.waitSeconds = MailAccount::waitSecondsFromStored(
        ini.getInt(sec, key("WAITTIME", i), MailAccount::kDefaultWaitSeconds));
    a.acceptCert = ini.getInt(sec, key("ACCEPTCERT", i), 0) != 0;
    a.columnWidths = ini.getString(sec, key("COLUMN", i));
    return a;
}

void writeAccount(IniDocument& ini, size_t c, const MailAccount& a, const WebmailTypeNames& types) {
    const std::string_view sec = accountSectionName(a.kind);
    const bool knownType = a.kind == AccountKind::Webmail && a.webmailType >= 0 &&
                           static_cast<size_t>(a.webmailType) < types.size();
    // A webmail account stored without a name shows "???" while its type is
    // unknown; it is stored without a name again, so that it takes the
    // type's title once the rule file is back.
    const bool placeholderName = a.kind == AccountKind::Webmail && !knownType && a.name == kUnknownTypeTitle;
    ini.setString(sec, key("MAILBOX", c), placeholderName ? std::string() : a.name);
    std::string server = a.server;
    // For a known type, the type's name replaces the server text. An unknown type writes back the
    // stored text as it was.
    if (knownType)
        server = types[static_cast<size_t>(a.webmailType)].name;
    ini.setString(sec, key("SERVER", c), server);
    ini.setString(sec, key("USER", c), a.user);
    ini.setString(sec, key("PASSWORD", c), scramblePassword(a.password));
    ini.setInt(sec, key("INTERVAL", c), a.intervalMinutes);
    ini.setInt(sec, key("CHECK", c), a.checkEnabled ? 1 : 0);
    ini.setString(sec, key("COLUMN", c), a.columnWidths);
    // Webmail entries stop here: WAITTIME, USESSL, PORT and ACCEPTCERT are written for POP3 and
    // IMAP only.
    if (a.kind == AccountKind::Webmail)
        return;
    ini.setInt(sec, key("WAITTIME", c), a.waitSeconds);
    ini.setInt(sec, key("USESSL", c), a.useSsl ? 1 : 0);
    ini.setInt(sec, key("PORT", c), a.port);
    ini.setInt(sec, key("ACCEPTCERT", c), a.acceptCert ? 1 : 0);
}

// The identities stored under `section`: keys "0", "1", ... up to the first
// empty value.
std::vector<std::string> readIdentities(const IniDocument& uidl, const std::string& section) {
    std::vector<std::string> ids;
    // The key count bounds the loop. An empty "2" ends the read there even when later keys exist.
    size_t bound = uidl.keys(section).size();
    for (size_t i = 0; i < bound; ++i) {
        std::string v = uidl.getString(section, std::to_string(i));
        if (v.empty())
            break;
        ids.push_back(std::move(v));
    }
    return ids;
}

Status firstFailure(const Status& a, const Status& b) {
    // Returns a when it failed and b otherwise, so the first file's error wins.
    return a.ok() ? b : a;
}

}  // namespace

AccountFiles accountFilesIn(const std::string& folder) {
    return {joinPath(folder, "murex.ini"), joinPath(folder, "uidl.ini")};
}

void writeAccountsOfKind(IniDocument& ini, const AccountList& list, AccountKind kind,
                         const WebmailTypeNames& types) {
    const std::string_view sec = accountSectionName(kind);
    // Clearing first drops entries past the new count: with three stored accounts and two left,
    // the keys ending in 2 disappear. When no accounts are left, COUNT is removed too, and
    // entryCount reads that as zero.
    ini.removeKeysIf(sec, isAccountKey);
    auto accounts = list.ofKind(kind);
    for (size_t c = 0; c < accounts.size(); ++c) writeAccount(ini, c, *accounts[c], types);
    if (!accounts.empty())
        ini.setInt(sec, "COUNT", static_cast<long long>(accounts.size()));
}

void loadAccounts(const IniDocument& settings, const WebmailTypeNames& types, AccountList& list) {
    for (AccountKind kind : kAllAccountKinds) {
        size_t count = entryCount(settings, accountSectionName(kind));
        for (size_t i = 0; i < count; ++i) {
            if (kind == AccountKind::Webmail) {
                list.add(readWebmail(settings, i, types));
            } else if (auto a = readMailServerAccount(settings, kind, i)) {
                list.add(std::move(*a));
            }
        }
    }
}

KindSaveResult saveAccountsOfKind(ProfileFile& settings, AccountList& list, AccountKind kind,
                                  const WebmailTypeNames& types) {
    KindSaveResult r;
    // The file is written before the timer list is built. A failed write shows in r.saved, while
    // the timers are still reported.
    r.saved = settings.update([&](IniDocument& ini) { writeAccountsOfKind(ini, list, kind, types); });
    for (MailAccount* a : list.ofKind(kind)) {
        // A disabled account still gets an entry, with period 0, so its timer is killed and not
        // restarted.
        r.timers.push_back({a->timerId, a->name, a->checkEnabled, a->checkEnabled ? a->timerPeriodMs() : 0});
        if (!a->checkEnabled && a->newMailCount > 0) {
            a->newMailCount = 0;
            r.pagesClearedOfNewMail.push_back(a->pageIndex);
        }
    }
    return r;
}

std::string timerResourceEmptyText(const std::string& accountName) {
    return format("Failed to check %s. Timer resource is empty.", accountName.c_str());
}

Status renameAccount(const AccountFiles& files, const MailAccount& account, const std::string& oldName) {
    // An unchanged name touches neither file.
    if (oldName == account.name)
        return Status::success();
    // This stays as constructed when uidl.ini does not exist.
    Status uidlStatus;
    if (fileExists(files.uidl)) {
        const std::string from = MailAccount::uidlSectionFor(account.kind, oldName);
        const std::string to = account.uidlSection();
        ProfileFile uidl(files.uidl);
        uidlStatus = uidl.update([&](IniDocument& ini) {
            // The ids are read before removeSection(from) erases them. Removing `to` drops stale
            // keys: three ids moved onto an old five-key section would otherwise leave keys 3 and
            // 4, which readIdentities would later read as part of the list.
            std::vector<std::string> ids = readIdentities(ini, from);
            ini.removeSection(from);
            ini.removeSection(to);
            for (size_t i = 0; i < ids.size(); ++i) ini.setString(to, std::to_string(i), ids[i]);
        });
    }
    Status pageStatus;
    if (fileExists(files.settings)) {
        ProfileFile settings(files.settings);
        pageStatus = settings.update([&](IniDocument& ini) {
            std::string page = ini.getString("WEBPAGE", oldName);
            if (!page.empty())
                ini.setString("WEBPAGE", account.name, page);
        });
    }
    return firstFailure(uidlStatus, pageStatus);
}

Result<RemovedAccount> removeAccount(const AccountFiles& files, AccountList& list, int pageIndex,
                                     const WebmailTypeNames& types) {
    MailAccount* a = list.byPage(pageIndex);
    if (!a)
        return makeError(ENOENT, "no account on that page", ErrorKind::Malformed);
    if (a->busy)
        return makeError(EBUSY, "", ErrorKind::Refused);  // a check is running on it
    // Every field needed later is copied out here, because removePage destroys the account that
    // `a` points to.
    RemovedAccount r;
    r.timerId = a->timerId;
    r.pageIndex = a->pageIndex;
    r.kind = a->kind;
    r.name = a->name;
    const std::string uidlSection = a->uidlSection();

    Status uidlStatus;
    if (fileExists(files.uidl)) {
        ProfileFile uidl(files.uidl);
        uidlStatus = uidl.deleteSection(uidlSection);
    }
    // The list shrinks before the rewrite, so writeAccountsOfKind numbers the remaining accounts
    // of the kind from 0.
    list.removePage(pageIndex);
    ProfileFile settings(files.settings);
    Status settingsStatus = settings.update([&](IniDocument& ini) {
        // Only POP3 and IMAP accounts lose a WEBPAGE entry, and that change shares the write with
        // the section rewrite.
        if (r.kind != AccountKind::Webmail)
            ini.removeKey("WEBPAGE", r.name);
        writeAccountsOfKind(ini, list, r.kind, types);
    });
    // The account has left the list even when r.saved reports a failure.
    r.saved = firstFailure(uidlStatus, settingsStatus);
    return r;
}

Status saveOnShutdown(ProfileFile& settings, AccountList& list, const WindowPlacement& window,
                      const std::vector<std::string>& currentColumns) {
    // The flag is set before writing, so a later call does not retry a failed save.
    if (list.shutdownSaved)
        return Status::success();
    list.shutdownSaved = true;
    struct ColumnWrite {
        AccountKind kind;
        size_t index;
        std::string text;
    };
    std::vector<ColumnWrite> writes;
    // Tracks each account's index within its kind, counted over every account whether changed or
    // not, so it matches writeAccountsOfKind's numbering. Example: for the list POP3, webmail,
    // POP3, the second POP3 account writes COLUMN1 in the POP3 section.
    size_t indexInKind[3] = {0, 0, 0};
    for (size_t i = 0; i < list.size(); ++i) {
        MailAccount& a = list.at(i);
        size_t index = indexInKind[static_cast<int>(a.kind)]++;
        if (i >= currentColumns.size() || currentColumns[i] == a.columnWidths)
            continue;
        writes.push_back({a.kind, index, currentColumns[i]});
        // The in-memory text changes before the file write, whatever that write returns.
        a.columnWidths = currentColumns[i];
    }
    return settings.update([&](IniDocument& ini) {
        CheckerSettings::storeWindowPlacement(ini, window);
        for (const auto& w : writes)
            ini.setString(accountSectionName(w.kind), key("COLUMN", w.index), w.text);
    });
}

}  // namespace viv
