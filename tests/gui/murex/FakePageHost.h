/*
 * Stands in for the host that page commands call: each override records what it was given in
 * public fields, or answers from a public field the test has set, while settings go to a real INI
 * file in the given folder. startOperation and operationCompleted share the busy flag. A start is
 * refused and left unrecorded while busy, and sets the flag otherwise. Only operationCompleted, or
 * the test itself, clears it again. Tests run a command and then read the recorded fields.
 */
#pragma once
// A page-command host that records what the commands asked for, with a
// scheduler's busy rule: a started operation keeps the worker busy until the
// test says otherwise.
#include <string>
#include <utility>
#include <vector>

#include "checker/AccountList.h"
#include "common/RecordingMessages.h"
#include "murex/lib/PageCommandHost.h"
#include "platform/ProfileFile.h"

namespace viv::guitest {

class FakePageHost : public murex::PageCommandHost {
  public:
    // settings_ and composer are both built from folder_, so the folder string is moved in first;
    // the default composer name is one installComposer never writes, so launching it fails until a
    // test assigns composer.
    explicit FakePageHost(std::string folder)
        : folder_(std::move(folder)),
          settings_(folder_ + "/murex.ini"),
          composer(folder_ + "/no-such-skyquill") {}

    bool workerBusy() const override { return busy; }
    bool startOperation(int timerId, WorkerOperation op) override {
        if (busy)
            return false;
        busy = true;
        started.emplace_back(timerId, op);
        return true;
    }
    void checkAccountNow(int timerId) override { checkedNow.push_back(timerId); }
    void operationCompleted(int timerId) override {
        busy = false;
        completed.push_back(timerId);
    }
    void reportOperationFailure(WorkerOperation op) override { failures.push_back(op); }
    void closeConnection(int timerId) override { closed.push_back(timerId); }
    void hideReportWindow() override { ++hides; }
    bool reportWindowShown() const override { return shown; }
    // Linear search by timerId over the accounts list, returning the first match, or nullptr when
    // no account has that id.
    MailAccount* account(int timerId) override {
        for (size_t i = 0; i < accounts.size(); ++i) {
            if (accounts.at(i).timerId == timerId)
                return &accounts.at(i);
        }
        return nullptr;
    }
    const CheckerSettings& options() const override { return opts; }
    IniDocument settingsNow() const override { return settings_.read(); }
    Status writeSetting(const std::string& section, const std::string& key,
                        const std::string& value) override {
        // The counter rises before the write, so a failed write still counts; writes made directly
        // through settings() do not touch it.
        ++writes;
        return settings_.writeString(section, key, value);
    }
    std::string programFolder() const override { return folder_; }
    std::string composerProgram() const override { return composer; }
    std::string webmailHomePage(int) const override { return {}; }
    gui::MessageSink& messages() override { return recorded; }
    QWidget* dialogParent() override { return nullptr; }

    ProfileFile& settings() { return settings_; }

    bool busy = false;
    bool shown = false;
    int hides = 0;
    int writes = 0;
    std::vector<std::pair<int, WorkerOperation>> started;
    std::vector<int> checkedNow, completed, closed;
    std::vector<WorkerOperation> failures;
    AccountList accounts;
    CheckerSettings opts;
    RecordingMessages recorded;

  private:
    // Must stay declared before settings_: members are initialised in declaration order, and
    // settings_ is built from folder_.
    std::string folder_;
    ProfileFile settings_;

  public:
    std::string composer;
};

}  // namespace viv::guitest
