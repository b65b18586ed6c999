#pragma once
// The work itself, as the worker thread runs it: the core's check and mail
// actions over the per-account connection state and the webmail engine, both
// owned here and touched by the worker thread alone. Tests put other
// operations in its place.
#include <map>
#include <memory>

#include "checker/MailCheckState.h"
#include "murex/lib/WorkerJob.h"
#include "webmail/WebmailEngine.h"

namespace viv::murex {

class WorkerOperations {
  public:
    virtual ~WorkerOperations() = default;
    // Runs one job (never Check for an account it has not seen: any job may
    // come first). May throw; the worker catches it.
    virtual WorkerResult run(const WorkerJob& job) = 0;
    // Closes the account's idle connection.
    virtual void closeConnection(int timerId) = 0;
    // Forgets all the account's state (after an exception left it unknown).
    virtual void dropAccount(int timerId) = 0;
};

class CoreWorkerOperations : public WorkerOperations {
  public:
    // engine: the webmail engine, created on the user-interface thread before
    // the worker starts (its rule names were read there) and the worker's
    // from then on; may be null when no rule is loaded.
    explicit CoreWorkerOperations(std::unique_ptr<webmail::WebmailEngine> engine);
    ~CoreWorkerOperations() override;

    WorkerResult run(const WorkerJob& job) override;
    void closeConnection(int timerId) override;
    void dropAccount(int timerId) override;

  private:
    MailCheckState& stateOf(int timerId);
    ActionOutcome webView(const WorkerJob& job);

    std::map<int, std::unique_ptr<MailCheckState>> states_;
    std::unique_ptr<webmail::WebmailEngine> engine_;
};

}  // namespace viv::murex
