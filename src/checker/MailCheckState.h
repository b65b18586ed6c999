#pragma once
// What a POP3 or IMAP account keeps between its checks during one run: the
// client with its connection, what was learnt about the server, and the rows
// its report list shows now.
#include <vector>

#include "checker/MailListItem.h"
#include "proto/imap/ImapClient.h"
#include "proto/pop3/Pop3Client.h"

namespace viv {

struct MailCheckState {
    explicit MailCheckState(net::Connector connector = net::connectStream)
        : pop3(connector), imap(connector) {}

    Pop3Client pop3;
    ImapClient imap;
    bool uidlSupported = true;  // POP3: the server answers UIDL (cleared for the run when it does not)
    bool topSupported = true;   // POP3: the server answers TOP (cleared for the run when it does not)
    bool askDeleteWithoutUidl = true;
    // The rows the account's report list shows (reused by the next check
    // for mails already seen, so they are not fetched again).
    std::vector<MailListItem> rows;
};

}  // namespace viv
