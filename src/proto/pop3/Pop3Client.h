#pragma once
// A POP3 session with one server: USER/PASS login, STAT, LIST, UIDL, TOP,
// RETR, DELE and QUIT. Replies are parsed from bytes; the stream comes from a
// Connector, so tests can play the server in memory.
#include <cstdint>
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
#include "proto/pop3/Pop3ReplyReader.h"

namespace viv {

class Pop3Client {
  public:
    // Counts larger than this are taken for a broken server.
    static constexpr int64_t kMaxMessages = 10'000'000;
    // Longest user name or password sent.
    static constexpr size_t kMaxCredential = 255;

    explicit Pop3Client(net::Connector connector = net::connectStream);
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    // Every operation below fails with an Error whose kind tells what went
    // wrong: Refused (the server said -ERR), Malformed (the server's reply was
    // whole but unusable, or a number was not listed; the session goes on),
    // Transport or Stopped (the session cannot go on; see net::sessionLost).

    // Connects, reads the greeting, sends USER and PASS. The error's code:
    // 2 no socket, 1 connect/TLS/greeting failed, 3 user refused (or
    // unusable: CR, LF, NUL or over 255 characters; nothing is sent), 4
    // password refused (or unusable, likewise). The connection is closed
    // after a failure.
    Status login(const net::LoginParams& params);

    // Sends QUIT without waiting and closes. Safe when not connected.
    void quit();
    // Sends QUIT and waits for its "+OK" within the time-out (the server
    // applies DELE only then); closes in every case. Success on "+OK".
    Status quitAndWait();

    bool connected() const { return core_.connected(); }

    // STAT: message count and total size. Fails (nothing stored) unless the
    // reply carries both numbers, each fits in 64 bits, and the count is at
    // most kMaxMessages.
    Status stat(int64_t& count, int64_t& totalSize);
    // The count of the last STAT (0 before one).
    int64_t messageCount() const { return messageCount_; }

    // Size of message n from LIST (loaded once per connection). Fails when
    // LIST failed or n is not listed.
    Status getSize(int64_t n, int64_t& size);
    // Identifier of message n from UIDL (loaded once per connection). Fails
    // when UIDL failed or n is not listed.
    Status getUid(int64_t n, std::string& uid);
    // Loads UIDL if needed; fails when the server refused it.
    Status loadUids();
    // Number of the message with exactly this identifier (case-sensitive).
    Status findByUid(const std::string& uid, int64_t& n);

    // RETR n into `text` (the message with the byte-stuffing undone, ending
    // with the line end of its last line). Fails without sending when n is
    // not in the size list. An empty body, or one under half of its listed
    // size, is not a download: a Malformed error with the reason, and the
    // session stays usable.
    Status retrieve(int64_t n, std::string& text);
    // TOP n 1; fails when the reply is refused or the text is empty. A header
    // over kHeaderKeep is cut to its first whole lines within that size.
    Status retrieveHeader(int64_t n, std::string& text);
    // TOP n 1 for every number, pipelined when the server announces
    // PIPELINING. Entry i is the header of numbers[i], or nullopt when that
    // fetch failed (as retrieveHeader would). Fails only when the connection
    // failed; the entries read so far are kept.
    Status retrieveHeaders(const std::vector<int64_t>& numbers,
                           std::vector<std::optional<std::string>>& headers);

    // DELE n (loads the size list first; fails without sending when n is not listed).
    Status deleteMessage(int64_t n);

    // Replies that trickle in slower than this fail as too slow.
    void setLowSpeed(net::LowSpeedSettings settings) { core_.driver().setLowSpeed(settings); }
    // The clock time-outs are measured on (null: the steady clock).
    void setClock(const net::Clock* clock) { core_.driver().setClock(clock); }

    // Forgets STAT, LIST and UIDL of this connection.
    void resetCache();

    // The last failed or partial reply text ("Goodbye." after quit()).
    const std::string& lastResponse() const { return core_.lastResponse; }

  private:
    bool command(const std::string& line, bool multiLine, size_t cap, Pop3Reply* reply,
                 size_t keep = size_t(-1));
    // Sends a listing command and hands its data lines to `sink`.
    bool listLines(const char* line, Pop3ReplyReader::LineSink sink);
    bool ensureStat();
    bool loadSizes();
    bool hasPipelining();
    bool readMessageReply(std::string& text, bool header);
    // Reads the reply the reader was told to expect, within `cap` bytes.
    Status readReply(size_t cap);
    void closeStream();
    void failLogin(int code);

    net::MailClientCore core_;
    Pop3ReplyReader reader_;

    int64_t messageCount_ = 0;
    bool statDone_ = false;
    bool sizesLoaded_ = false;
    bool uidsLoaded_ = false;
    std::optional<bool> pipelining_;
    net::MessageIndex index_;
};

}  // namespace viv
