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
    // False with loginError() (a CheckError) and reason().
    virtual bool login(const net::LoginParams& params) = 0;
    virtual int loginError() const = 0;
    // Message count (POP3 STAT, IMAP SELECT's EXISTS).
    virtual bool count(int64_t& n) = 0;
    // Loads the identities; false when the server gave none.
    virtual bool loadIds() = 0;
    virtual bool getUid(int64_t n, std::string& uid) = 0;
    virtual bool getSize(int64_t n, int64_t& size) = 0;
    virtual bool findByUid(const std::string& uid, int64_t& n) = 0;
    // Headers of these numbers (entry per number; nullopt when it failed).
    // False only when the connection failed.
    virtual bool fetchHeaders(const std::vector<int64_t>& numbers,
                              std::vector<std::optional<std::string>>& headers) = 0;
    virtual bool retrieve(int64_t n, std::string& text) = 0;
    // Marks for deletion (POP3 DELE, IMAP STORE \Deleted).
    virtual bool remove(int64_t n) = 0;
    // Ends the session. When deletions were requested it waits for the server
    // to confirm them and returns whether it did; otherwise true.
    virtual bool end(bool confirmDeletions) = 0;
    virtual const std::string& reason() const = 0;
    virtual bool transportFailed() const = 0;
};

class Pop3Session : public MailSession {
  public:
    // useTop false: headers come from RETR (the server refused TOP).
    Pop3Session(Pop3Client& client, bool useTop) : c_(client), useTop_(useTop) {}
    bool connected() const override { return c_.connected(); }
    bool login(const net::LoginParams& p) override { return c_.login(p); }
    int loginError() const override { return c_.errorCode(); }
    bool count(int64_t& n) override {
        int64_t total;
        return c_.stat(n, total);
    }
    bool loadIds() override { return c_.loadUids(); }
    bool getUid(int64_t n, std::string& uid) override { return c_.getUid(n, uid); }
    bool getSize(int64_t n, int64_t& size) override { return c_.getSize(n, size); }
    bool findByUid(const std::string& uid, int64_t& n) override { return c_.findByUid(uid, n); }
    bool fetchHeaders(const std::vector<int64_t>& numbers,
                      std::vector<std::optional<std::string>>& headers) override;
    bool retrieve(int64_t n, std::string& text) override { return c_.retrieve(n, text); }
    bool remove(int64_t n) override { return c_.deleteMessage(n); }
    bool end(bool confirmDeletions) override;
    const std::string& reason() const override { return c_.reason(); }
    bool transportFailed() const override { return c_.transportFailed(); }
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
    bool login(const net::LoginParams& p) override { return c_.login(p); }
    int loginError() const override { return c_.errorCode(); }
    bool count(int64_t& n) override { return c_.selectInbox(n); }
    bool loadIds() override { return c_.loadList(); }
    bool getUid(int64_t n, std::string& uid) override { return c_.getUid(n, uid); }
    bool getSize(int64_t n, int64_t& size) override { return c_.getSize(n, size); }
    bool findByUid(const std::string& uid, int64_t& n) override { return c_.findByUid(uid, n); }
    bool fetchHeaders(const std::vector<int64_t>& numbers,
                      std::vector<std::optional<std::string>>& headers) override {
        return c_.retrieveHeaders(numbers, headers);
    }
    bool retrieve(int64_t n, std::string& text) override { return c_.retrieve(n, text); }
    bool remove(int64_t n) override { return c_.markDeleted(n); }
    bool end(bool confirmDeletions) override;
    const std::string& reason() const override { return c_.reason(); }
    bool transportFailed() const override { return c_.transportFailed(); }

  private:
    ImapClient& c_;
};

}  // namespace viv
