/*
 * Declares the dialog-based MailboxUi used by the mailbox window. Each override opens a modal
 * dialog or message box on the given parent and turns the answer into the core's types.
 * kMessageBoxTitle heads its message boxes.
 */
#pragma once
// The mailbox window's questions as dialogs and message boxes.
#include "skyquill/lib/MailboxUi.h"

class QWidget;

namespace viv::skyquill {

// The title of the show and ask boxes.
inline constexpr const char* kMessageBoxTitle = "Skyquill";

class DialogMailboxUi : public MailboxUi {
  public:
    // The pointer is kept as given and used as the parent of every dialog.
    explicit DialogMailboxUi(QWidget* parent) : parent_(parent) {}

    void show(const std::string& text, store::MessageIcon icon) override;
    bool ask(const std::string& text, store::MessageIcon icon) override;
    std::optional<std::string> askPassword(const std::string& prompt) override;

    std::vector<std::string> chooseEmlFiles() override;
    std::optional<std::string> chooseFolder(const std::string& start) override;
    std::optional<std::string> chooseRepairSource(const std::string& start) override;
    std::optional<std::string> chooseMoveTarget(const std::vector<std::string>& names) override;
    std::optional<std::string> askNewMailboxName() override;
    std::optional<FindRequest> askFind(const FindRequest& last) override;
    void showInformation(const store::MailboxInformation& info) override;

  private:
    // Not deleted by this class.
    QWidget* parent_;
};

}  // namespace viv::skyquill
