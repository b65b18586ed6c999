#pragma once
// What the account check and the mail actions need from a POP3 or an IMAP
// server, so that one check serves both. The adapters own nothing: they drive
// the client kept in the account's MailCheckState.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/LoginParams.h"
#include "proto/imap/ImapClient.h"
#include "proto/pop3/Pop3Client.h"

namespace viv {

class MailSession {
  public:
    virtual ~MailSession() = default;
    virtual bool connected() const = 0;
    // Every failure below carries the reason in plain words and its kind
    // (net::sessionLost tells whether the session can go on).
    // A failed login's code is a CheckError.
    virtual Status login(const net::LoginParams& params) = 0;
    // Message count (POP3 STAT, IMAP SELECT's EXISTS).
    virtual Status count(int64_t& n) = 0;
    // Loads the identities; fails when the server gave none.
    virtual Status loadIds() = 0;
    virtual Status getUid(int64_t n, std::string& uid) = 0;
    virtual Status getSize(int64_t n, int64_t& size) = 0;
    virtual Status findByUid(const std::string& uid, int64_t& n) = 0;
    // Headers of these numbers (entry per number; nullopt when it failed).
    // Fails only when the connection failed.
    virtual Status fetchHeaders(const std::vector<int64_t>& numbers,
                                std::vector<std::optional<std::string>>& headers) = 0;
    virtual Status retrieve(int64_t n, std::string& text) = 0;
    // Marks for deletion (POP3 DELE, IMAP STORE \Deleted).
    virtual Status remove(int64_t n) = 0;
    // Ends the session. When deletions were requested it waits for the server
    // to confirm them and fails unless it did; otherwise it succeeds.
    virtual Status end(bool confirmDeletions) = 0;
};

class Pop3Session : public MailSession {
  public:
    // useTop false: headers come from RETR (the server refused TOP).
    Pop3Session(Pop3Client& client, bool useTop) : c_(client), useTop_(useTop) {}
    bool connected() const override { return c_.connected(); }
    Status login(const net::LoginParams& p) override { return c_.login(p); }
    Status count(int64_t& n) override {
        int64_t total;
        return c_.stat(n, total);
    }
    Status loadIds() override { return c_.loadUids(); }
    Status getUid(int64_t n, std::string& uid) override { return c_.getUid(n, uid); }
    Status getSize(int64_t n, int64_t& size) override { return c_.getSize(n, size); }
    Status findByUid(const std::string& uid, int64_t& n) override { return c_.findByUid(uid, n); }
    Status fetchHeaders(const std::vector<int64_t>& numbers,
                        std::vector<std::optional<std::string>>& headers) override;
    Status retrieve(int64_t n, std::string& text) override { return c_.retrieve(n, text); }
    Status remove(int64_t n) override { return c_.deleteMessage(n); }
    Status end(bool confirmDeletions) override;
    // False once a TOP failed in this session (the server does not do TOP).
    bool topWorked() const { return useTop_; }

  private:
    Pop3Client& c_;
    bool useTop_;
};

class ImapSession : public MailSession {
  public:
    explicit ImapSession(ImapClient& client) : c_(client) {}
    bool connected() const override { return c_.connected(); }
    Status login(const net::LoginParams& p) override { return c_.login(p); }
    Status count(int64_t& n) override { return c_.selectInbox(n); }
    Status loadIds() override { return c_.loadList(); }
    Status getUid(int64_t n, std::string& uid) override { return c_.getUid(n, uid); }
    Status getSize(int64_t n, int64_t& size) override { return c_.getSize(n, size); }
    Status findByUid(const std::string& uid, int64_t& n) override { return c_.findByUid(uid, n); }
    Status fetchHeaders(const std::vector<int64_t>& numbers,
                        std::vector<std::optional<std::string>>& headers) override {
        return c_.retrieveHeaders(numbers, headers);
    }
    Status retrieve(int64_t n, std::string& text) override { return c_.retrieve(n, text); }
    Status remove(int64_t n) override { return c_.markDeleted(n); }
    Status end(bool confirmDeletions) override;

  private:
    ImapClient& c_;
};

}  // namespace viv
