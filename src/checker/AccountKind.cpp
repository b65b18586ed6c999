/*
 * Maps each account kind to its settings section name and to the port used when none is stored.
 */
#include "checker/AccountKind.h"

namespace viv {

std::string_view accountSectionName(AccountKind kind) {
    switch (kind) {
        case AccountKind::Webmail:
            return "WEBMAIL";
        case AccountKind::Pop3:
            return "POP3";
        case AccountKind::Imap:
            return "IMAP";
    }
    // Reached only for a value outside the enum, which falls back to the webmail section.
    return "WEBMAIL";
}

int defaultPort(AccountKind kind, bool useSsl) {
    switch (kind) {
        case AccountKind::Pop3:
            return useSsl ? 995 : 110;
        case AccountKind::Imap:
            return useSsl ? 993 : 143;
        case AccountKind::Webmail:
            break;
    }
    return 0;
}

}  // namespace viv
