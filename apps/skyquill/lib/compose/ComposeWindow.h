#pragma once
// The compose window ("Send Mail"): the To, Subject and Attach boxes above the
// body editor, a status line with a progress bar, and the commands of a mail
// being written: Send and Stop (the send runs on a thread of its own), Save
// Temporally, the address book, address import and export, Options and
// Signature. Files dropped on the window become attachments.
#include <QMainWindow>
#include <string>

#include "composer/ComposeForm.h"
#include "composer/ComposerSettings.h"
#include "composer/SendFlow.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QMimeData;

namespace viv::skyquill {

class SendThread;

class ComposeWindow : public QMainWindow {
    Q_OBJECT
  public:
    // folder: the program folder; initial: the form to show (To, Subject, body, attachments).
    ComposeWindow(std::string folder, viv::composer::ComposeForm initial, QWidget* parent = nullptr);
    // The closing rules: a running send asks to confirm, typed text offers a draft. True when the window may
    // close.
    bool confirmClose();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createForm(const composer::ComposeForm& initial);
    void createStatusBar();
    void createMenus();
    void applyBodyFont();

    composer::ComposeForm form() const;
    void send();
    void stop();
    void saveTemporally();
    void chooseAddresses();
    void browseAttachment();
    void openOptions();
    void openSignature();
    void importWab();
    void importText();
    void exportText();

    void sendStageChanged(composer::SendStage stage);
    void sendProgressed(int percent);
    void sendFinished(const composer::SendOutcome& outcome);
    void setSending(bool sending);
    void showStatus(const QString& text);
    void formEdited();

    static bool carriesFiles(const QMimeData* mime);
    void attachDropped(const QMimeData* mime);

    std::string folder_;
    composer::ComposerSettings settings_;
    SendThread* sendThread_ = nullptr;
    // The last send went out: the window closes without a question.
    bool sent_ = false;
    // confirmClose said yes and nothing has changed since: closing asks no more.
    bool closeConfirmed_ = false;

    QLineEdit* to_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QLineEdit* attach_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QAction* sendAction_ = nullptr;
    QAction* stopAction_ = nullptr;
};

}  // namespace viv::skyquill
