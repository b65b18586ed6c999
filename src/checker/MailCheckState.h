#pragma once
// What a POP3 or IMAP account keeps on the worker between its checks and
// mail actions during one run: the client with its connection and what was
// learnt about the server. The worker's alone; what the user-interface thread
// needs of it comes back in the outcomes (CheckOutcome::uidlSupported).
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
};

}  // namespace viv
