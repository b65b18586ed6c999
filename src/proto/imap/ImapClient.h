#pragma once
// An IMAP session on the mailbox INBOX of one server: LOGIN, SELECT, one bulk
// FETCH of UIDs and sizes, header and message fetches, STORE \Deleted,
// EXPUNGE, CLOSE and LOGOUT. Replies are read with their literals and parsed
// by message number; the stream comes from a Connector, so tests can play the
// server in memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/LoginParams.h"
#include "net/MailClientCore.h"
#include "net/MessageIndex.h"
#include "net/ReplyCaps.h"
#include "net/ReplyDriver.h"
#include "proto/imap/ImapReplyReader.h"

namespace viv {

class ImapClient {
  public:
    static constexpr int64_t kMaxMessages = 10'000'000;

    explicit ImapClient(net::Connector connector = net::connectStream);
    ~ImapClient();
    ImapClient(const ImapClient&) = delete;
    ImapClient& operator=(const ImapClient&) = delete;

    // Every operation below fails with an Error whose kind tells what went
    // wrong: Refused (a tagged NO or BAD, a greeting of BAD or BYE), Malformed
    // (the server's reply was whole but unusable, or a number was not
    // listed; the session goes on), Transport or Stopped (the session cannot
    // go on; see net::sessionLost).

    // Connects, reads the greeting (an untagged BAD or BYE fails it) and
    // sends LOGIN with both arguments as quoted strings. The error's code:
    // 2 no socket, 1 connect/TLS/greeting, 3 LOGIN refused or a
    // user name or password that holds CR, LF or NUL (then nothing is sent).
    Status login(const net::LoginParams& params);

    // Ends the session: CLOSE first only when this connection stored a
    // \Deleted flag (so a check never expunges what another client marked),
    // then LOGOUT; waits for their replies within the time-out, then closes.
    // Success unless a CLOSE was needed and the server did not confirm it.
    Status logout();
    bool connected() const { return core_.connected(); }

    // SELECT INBOX; the EXISTS count (at most kMaxMessages) in `exists`.
    // Errors: a reply without the tagged OK fails with code 13; a reply
    // without an EXISTS count, or with one that is not a number in range,
    // fails with the reason (the mailbox's size is unknown, not zero).
    Status selectInbox(int64_t& exists);
    int64_t existsCount() const { return existsCount_; }
    int64_t recentCount() const { return recentCount_; }
    int64_t firstUnseen() const { return firstUnseen_; }

    // UID and RFC822.SIZE of every message, in one FETCH (selects first when
    // needed); stored by the message number of each "* n FETCH".
    Status loadList();
    Status getSize(int64_t n, int64_t& size);
    Status getUid(int64_t n, std::string& uid);
    Status findByUid(const std::string& uid, int64_t& n);

    // FETCH n BODY[]: the message literal (marks the mail read, as reading
    // it does). Fails without sending when n is not in the list. An empty or
    // NIL body, one under half of its listed size, or a reply saying the mail
    // was expunged elsewhere is not a download: a Malformed error with the reason,
    // and the session stays usable.
    Status retrieve(int64_t n, std::string& text);
    // FETCH n BODY.PEEK[HEADER]: never marks the mail read. Fails when empty.
    // A header over kHeaderKeep is cut to that size.
    Status retrieveHeader(int64_t n, std::string& text);
    // Headers of many messages with ranged commands; entry i for numbers[i],
    // nullopt when the server sent none. Fails only when the command failed.
    Status retrieveHeaders(const std::vector<int64_t>& numbers,
                           std::vector<std::optional<std::string>>& headers);

    // STORE n +FLAGS (\Deleted).
    Status markDeleted(int64_t n);
    // Replies that trickle in slower than this fail as too slow.
    void setLowSpeed(net::LowSpeedSettings settings) { core_.driver().setLowSpeed(settings); }
    // The clock time-outs are measured on (null: the steady clock).
    void setClock(const net::Clock* clock) { core_.driver().setClock(clock); }
    Status expunge();
    void resetCache();

    const std::string& lastResponse() const { return core_.lastResponse; }
    // Tag of the next command ("A001" at the start of a connection).
    std::string nextTag() const;

  private:
    bool command(const std::string& text, size_t cap, ImapReply& reply);
    // The same, handing the untagged responses to `sink` as they arrive
    // (reply.untagged stays empty).
    bool command(const std::string& text, const ImapLimits& limits, ImapReply& reply,
                 ImapReplyReader::ResponseSink sink);
    // FETCH set item: the first body of each number `wanted` accepts, at
    // most `keep` bytes of it.
    bool fetchBodies(const std::string& set, const char* item, size_t keep,
                     const std::function<bool(int64_t)>& wanted,
                     std::unordered_map<int64_t, std::string>& out);
    void closeStream();

    net::MailClientCore core_;
    ImapReplyReader reader_;
    bool storedDeleted_ = false;
    int tag_ = 1;

    int64_t existsCount_ = 0;
    int64_t recentCount_ = 0;
    int64_t firstUnseen_ = -1;
    bool selected_ = false;
    bool listLoaded_ = false;
    bool lastExpunged_ = false;  // the last FETCH's tagged line said [EXPUNGEISSUED]
    net::MessageIndex index_;
};

// "text" as an IMAP quoted string: backslash and double quote escaped.
std::string imapQuoted(std::string_view text);

// A FETCH sequence set for ascending unique numbers ("1:5,7,9:10").
std::string sequenceSet(const std::vector<int64_t>& sortedNumbers);

}  // namespace viv
