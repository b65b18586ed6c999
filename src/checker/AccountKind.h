#pragma once
// The three kinds of mail account. The value is stored nowhere; it selects the
// settings section that holds the accounts of the kind.
#include <array>
#include <string_view>

namespace viv {

enum class AccountKind { Webmail = 0, Pop3 = 1, Imap = 2 };

// Load order of the sections, which is also the order of the account list.
inline constexpr std::array<AccountKind, 3> kAllAccountKinds = {AccountKind::Webmail, AccountKind::Pop3,
                                                                AccountKind::Imap};

// "WEBMAIL", "POP3" or "IMAP".
std::string_view accountSectionName(AccountKind kind);

// Port used when none (or an impossible one) is stored: 995/110 for POP3,
// 993/143 for IMAP, by the SSL setting; 0 for webmail, which has no port.
int defaultPort(AccountKind kind, bool useSsl);

}  // namespace viv
