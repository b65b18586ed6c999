#pragma once
// The message view ("Mail View"): one mail file (or HTML page) with its
// header pane, its body in a browser that loads nothing from outside the
// mail, its attachments, and the commands Save As, Save into Inbox, Save
// Attachments and Reply.
#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "composer/AttachmentFiles.h"
#include "composer/ComposeForm.h"
#include "composer/MessagePage.h"
#include "mail/mime/MimeBody.h"

class QLineEdit;
class QStandardItemModel;
class QTreeView;
class QWidget;

namespace viv::skyquill {

class MessageBrowser;
class SaveAttachmentsDialog;

class MessageView : public QMainWindow {
    Q_OBJECT
  public:
    // folder: the program folder; path: the file to show. removeFileOnClose:
    // the file is a private copy made for this view and goes with it.
    MessageView(std::string folder, std::string path, bool removeFileOnClose, QWidget* parent = nullptr);
    ~MessageView() override;

    // Reads and shows the file; false when it cannot be read (the view is
    // then closed by its owner).
    bool load();

    // What the view does outside itself; tests replace them.
    std::function<void(const std::string& url)> openInBrowser;
    std::function<std::optional<std::string>(const std::string& suggested)> chooseSavePath;
    std::function<void(const QString& text, QMessageBox::Icon icon)> showMessage;
    // Called with the Save Attachments dialog before it runs (tests answer it).
    std::function<void(SaveAttachmentsDialog& dialog)> runAttachmentsDialog;

    // The commands.
    void saveAs();
    void saveIntoInbox();
    void saveAttachments();
    void reply();
    void followLink(const QUrl& url);
    void requestExit();

    const std::string& path() const { return path_; }
    bool isMailFile() const { return isMail_; }
    MessageBrowser* browser() const { return browser_; }
    QTreeView* attachmentList() const { return attachmentList_; }
    const std::vector<composer::AttachmentEntry>& attachments() const { return attachments_; }
    // The header pane's field for "From", "To", "CC", "Subject" or "Date".
    QLineEdit* headerField(const QString& name) const;

  signals:
    // A compose window should open with this form (Reply, a mailto link).
    void composeRequested(const viv::composer::ComposeForm& form);
    void exitRequested();

  private:
    void createWidgets();
    void createMenus();
    void fillHeader(const composer::MessageHeaderTexts& texts);

    std::string folder_;
    std::string path_;
    bool removeFile_;
    bool isMail_;
    std::string bytes_;
    mime::MimeBody mail_;
    composer::MessageHeaderTexts header_;
    std::vector<composer::AttachmentEntry> attachments_;

    QWidget* headerPane_ = nullptr;
    std::vector<std::pair<QString, QLineEdit*>> headerFields_;
    QWidget* attachmentPane_ = nullptr;
    QStandardItemModel* attachmentModel_ = nullptr;
    QTreeView* attachmentList_ = nullptr;
    MessageBrowser* browser_ = nullptr;
    QAction* saveIntoInbox_ = nullptr;
    QAction* saveAttachments_ = nullptr;
};

}  // namespace viv::skyquill
