#pragma once
// The program shell of skyquill's window modes: opens the mode's first
// window, keeps track of every window it opens (compose windows, message
// views, the mailbox window), restores and saves their positions per kind,
// and carries out Exit, which asks every open compose window first.
#include <QList>
#include <QObject>
#include <QPointer>
#include <string>

#include "composer/CommandLine.h"
#include "composer/ComposeForm.h"

class QWidget;

namespace viv::skyquill {

class ComposeWindow;
class MailboxWindow;
class MessageView;

class SkyquillApp : public QObject {
    Q_OBJECT
  public:
    // folder: the program folder (skyquill.ini, the mailboxes, the hand-off file).
    explicit SkyquillApp(std::string folder, QObject* parent = nullptr);
    // Closes and deletes the windows still open (their private files go with them).
    ~SkyquillApp() override;

    // Opens the window of a Compose, View or Mailbox run. False when there is
    // nothing to show (a file that cannot be read).
    bool start(const composer::CommandLine& command);

    // A compose window with this form.
    ComposeWindow* openCompose(const composer::ComposeForm& form);
    // A message view of the file, or null when it cannot be read.
    // removeFileOnClose: a private copy that goes with the view.
    MessageView* openView(const std::string& path, bool removeFileOnClose);
    // The mailbox window, listening for refreshes and for the mailboxes a
    // second start hands over.
    MailboxWindow* openMailbox(const std::string& indexPath);

    // Exit: each open compose window is asked (a running send, typed text);
    // when all agree, every window closes and the event loop ends with 0.
    // False when one said no (nothing is closed then).
    bool exitProgram();

    // The windows open now.
    QList<QWidget*> windows() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void track(QWidget* window, composer::RunMode kind);
    void restorePlacement(QWidget* window, composer::RunMode kind);
    void savePlacement(QWidget* window, composer::RunMode kind);

    std::string folder_;
    QList<QPointer<QWidget>> windows_;
    QList<QPointer<ComposeWindow>> composeWindows_;
};

}  // namespace viv::skyquill
