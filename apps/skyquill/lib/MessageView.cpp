/*
 * Shows one file in a window of its own. load reads the file's bytes and, when the path marks it
 * as a mail, parses them into mail_, fills the header fields, lists the attachments and hands the
 * parsed mail to the browser so its cid: images resolve; any other file is shown as an HTML page
 * with no header pane. The constructor builds the widgets and menus, and load must run before the
 * commands, which use bytes_, header_ and attachments_. Work outside the window goes through the
 * std::function members, and compose and exit requests leave it as signals.
 */
#include "skyquill/lib/MessageView.h"

#include <unistd.h>

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <ctime>

#include "composer/ComposerSettings.h"
#include "composer/Handoff.h"
#include "composer/LinkAction.h"
#include "platform/Files.h"
#include "platform/MailboxRefresh.h"
#include "platform/Process.h"
#include "platform/ProfileFile.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/MenuCommand.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/DialogMailboxUi.h"
#include "skyquill/lib/MessageBrowser.h"
#include "skyquill/lib/SaveAttachmentsDialog.h"
#include "skyquill/lib/SkyquillIcons.h"
#include "store/AppendEmlFile.h"
#include "store/MailboxPaths.h"

namespace viv::skyquill {

namespace {

// The date as the header pane shows it: the locale's long date and its time
// without seconds.
QString dateText(std::time_t t) {
    QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
    QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Drops the seconds from the short time format: a ':' or '.' followed by 's' or 'ss' goes, so
    // "HH:mm:ss" becomes "HH:mm".
    timeFormat.remove(QRegularExpression("[:.]ss?"));
    return locale.toString(local.date(), QLocale::LongFormat) + " " +
           locale.toString(local.time(), timeFormat);
}

}  // namespace

// isMail_ reads path_, which is declared before it and so already holds the moved path; the kind
// is decided from the path alone, before anything is read.
MessageView::MessageView(std::string folder, std::string path, bool removeFileOnClose, QWidget* parent)
    : QMainWindow(parent),
      folder_(std::move(folder)),
      path_(std::move(path)),
      removeFile_(removeFileOnClose),
      isMail_(composer::isMailFilePath(path_)) {
    setWindowTitle("Mail View");
    setWindowIcon(messageViewIcon());
    openInBrowser = [this](const std::string& url) {
        // showMessage is assigned below, but this lambda only calls it when it runs, after
        // construction.
        Status st = openDocument(url);
        if (!st)
            showMessage(gui::qs(st.error().text), QMessageBox::Critical);
    };
    chooseSavePath = [this](const std::string& suggested) -> std::optional<std::string> {
        QFileDialog dialog(this, "Save as", gui::qs(suggested), "Outlook Express Files (*.eml)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("eml");
        // Cancel, or an accept with no file, gives nullopt and the caller saves nothing; the
        // default suffix adds "eml" to a name typed without one.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return gui::toStd(dialog.selectedFiles().front());
    };
    showMessage = [this](const QString& text, QMessageBox::Icon icon) {
        QMessageBox box(icon, kMessageBoxTitle, text, QMessageBox::Ok, this);
        box.exec();
    };
    runAttachmentsDialog = [](SaveAttachmentsDialog& dialog) { dialog.exec(); };
    createWidgets();
    createMenus();
    resize(720, 560);
}

MessageView::~MessageView() {
    // Only a private copy is deleted; a failed unlink is ignored.
    if (removeFile_)
        ::unlink(path_.c_str());
}

void MessageView::createWidgets() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);

    headerPane_ = new QWidget;
    auto* form = new QFormLayout(headerPane_);
    form->setContentsMargins(0, 0, 0, 0);
    // These five names are the keys headerField looks up, and fillHeader uses what it returns
    // directly, so a renamed row must be renamed there too.
    for (const char* name : {"From", "To", "CC", "Subject", "Date"}) {
        auto* field = new QLineEdit;
        field->setReadOnly(true);
        auto* label = new QLabel(QString("%1:").arg(name));
        gui::linkLabel(label, field);
        form->addRow(label, field);
        headerFields_.emplace_back(name, field);
    }
    layout->addWidget(headerPane_);

    attachmentPane_ = new QWidget;
    auto* attachRow = new QVBoxLayout(attachmentPane_);
    attachRow->setContentsMargins(0, 0, 0, 0);
    attachmentModel_ = new QStandardItemModel(0, 1, this);
    attachmentModel_->setHorizontalHeaderLabels({"file"});
    attachmentList_ = new QTreeView;
    attachmentList_->setModel(attachmentModel_);
    attachmentList_->setRootIsDecorated(false);
    attachmentList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    attachmentList_->setMaximumHeight(90);
    auto* attachLabel = new QLabel("A&ttachments:");
    gui::linkLabel(attachLabel, attachmentList_);
    attachRow->addWidget(attachLabel);
    attachRow->addWidget(attachmentList_);
    attachmentPane_->hide();
    layout->addWidget(attachmentPane_);

    browser_ = new MessageBrowser;
    browser_->setAccessibleName("Message");
    layout->addWidget(browser_, 1);
    setCentralWidget(central);

    // The browser opens no link itself, so every clicked link reaches followLink.
    connect(browser_, &QTextBrowser::anchorClicked, this, &MessageView::followLink);
    // Activating any row opens the whole Save Attachments dialog; which row was activated is not
    // passed on.
    connect(attachmentList_, &QTreeView::activated, this, [this] { saveAttachments(); });
}

void MessageView::createMenus() {
    // Wraps gui::addMenuCommand; the actions it returns for Save into Inbox and Save Attachments
    // are kept so load can enable them by the file's kind.
    auto add = [this](QMenu* menu, const QString& text, QKeySequence key, auto slot) {
        return gui::addMenuCommand(menu, this, text, key, slot);
    };
    const QKeySequence none;
    QMenu* file = menuBar()->addMenu("&File");
    add(file, "Save &as", QKeySequence::Save, [this] { saveAs(); });
    saveIntoInbox_ = add(file, "Save into &Inbox", none, [this] { saveIntoInbox(); });
    saveAttachments_ = add(file, "Save A&ttachments...", none, [this] { saveAttachments(); });
    file->addSeparator();
    add(file, "&Close", QKeySequence::Close, [this] { close(); });
    add(file, "E&xit", QKeySequence::Quit, [this] { requestExit(); });
    QMenu* mail = menuBar()->addMenu("&Mail");
    add(mail, "&Reply", QKeySequence(Qt::CTRL | Qt::Key_R), [this] { reply(); });
}

void MessageView::requestExit() {
    // The program shell asks the compose windows; a view on its own just closes.
    if (isSignalConnected(QMetaMethod::fromSignal(&MessageView::exitRequested)))
        emit exitRequested();
    else
        close();
}

QLineEdit* MessageView::headerField(const QString& name) const {
    for (const auto& [n, field] : headerFields_)
        if (n == name)
            return field;
    return nullptr;
}

void MessageView::fillHeader(const composer::MessageHeaderTexts& texts) {
    headerField("From")->setText(gui::qs(texts.from));
    headerField("To")->setText(gui::qs(texts.to));
    headerField("CC")->setText(gui::qs(texts.cc));
    headerField("Subject")->setText(gui::qs(texts.subject));
    headerField("Date")->setText(dateText(texts.date));
    // setText leaves the cursor at the end, so a value wider than its field would show only its
    // tail; position 0 shows its start.
    for (const auto& [name, field] : headerFields_) field->setCursorPosition(0);
}

bool MessageView::load() {
    Result<std::string> bytes = composer::readViewedFile(path_);
    // On a read failure nothing in the view has changed yet.
    if (!bytes)
        return false;
    bytes_ = std::move(*bytes);
    std::string page;
    if (isMail_) {
        mail_.load(bytes_);
        header_ = composer::messageHeaderTexts(mail_, std::time(nullptr));
        fillHeader(header_);
        page = composer::messagePage(mail_);
        attachments_ = composer::listAttachments(mail_);
        for (const composer::AttachmentEntry& e : attachments_) {
            auto* item = new QStandardItem(gui::qs(e.name));
            attachmentModel_->appendRow(item);
        }
        attachmentPane_->setVisible(!attachments_.empty());
        // Set before setHtml so the cid: parts the page names are looked up in mail_, a member
        // that lives as long as the view and its browser.
        browser_->setMail(&mail_);
    } else {
        // A non-mail file leaves attachments_ empty and the browser without a mail, so Save into
        // Inbox and Save Attachments are disabled and every cid: image comes back blank.
        headerPane_->hide();
        page = composer::htmlFilePage(bytes_);
    }
    saveIntoInbox_->setEnabled(isMail_);
    saveAttachments_->setEnabled(!attachments_.empty());
    browser_->setHtml(gui::qs(page));
    return true;
}

void MessageView::saveAs() {
    ProfileFile settings(joinPath(folder_, composer::kSettingsName));
    std::string start = settings.getString("SETTING", "LASTSAVEPATH");
    // Starts in LASTSAVEPATH, or in the program folder when none is stored, with the name
    // "mail.eml".
    std::optional<std::string> target = chooseSavePath(joinPath(start.empty() ? folder_ : start, "mail.eml"));
    if (!target)
        return;
    // The file's own bytes: a mail written again from its parsed parts would
    // not be the mail that arrived.
    Status st = writeFileAtomically(*target, bytes_, 0644);
    // A failed write leaves LASTSAVEPATH as it was; a success stores the target's folder for the
    // next Save As.
    if (!st) {
        showMessage(gui::qs("Could not save the file " + *target + "."), QMessageBox::Critical);
        return;
    }
    (void)settings.writeString("SETTING", "LASTSAVEPATH", folderOf(*target));
}

void MessageView::saveIntoInbox() {
    if (!isMail_) {
        showMessage("Sorry!!!", QMessageBox::Information);
        return;
    }
    // Appends the file on disk, not bytes_, to the Inbox mailbox of the program folder; on failure
    // the view stays open.
    Status st = store::AppendEmlFile(store::mailboxPathFor(folder_, "Inbox"), path_);
    if (!st) {
        showMessage("Failed to save into the Inbox!!", QMessageBox::Critical);
        return;
    }
    postMailboxRefresh(RefreshCode::ReloadInbox);
    close();
}

void MessageView::saveAttachments() {
    if (attachments_.empty())
        return;
    // The dialog gets its own copy of the attachment list and lives only for this call.
    SaveAttachmentsDialog dialog(attachments_, folder_, this);
    runAttachmentsDialog(dialog);
}

void MessageView::reply() {
    // The reply quotes the browser's plain text, not the raw mail; sender and subject come from
    // header_, which load fills only for a mail file.
    std::string body = gui::toStd(browser_->toPlainText());
    emit composeRequested(
        composer::parseHandoffText(composer::replyHandoffText(header_.from, header_.subject, body)));
}

void MessageView::followLink(const QUrl& url) {
    // The fully encoded URL decides the action: Compose emits composeRequested with the parsed
    // form, Browser hands the URL to openInBrowser, and Ignore does nothing.
    composer::LinkAction action = composer::linkActionFor(gui::toStd(url.toString(QUrl::FullyEncoded)));
    switch (action.kind) {
        case composer::LinkKind::Compose:
            emit composeRequested(action.form);
            break;
        case composer::LinkKind::Browser:
            openInBrowser(action.url);
            break;
        case composer::LinkKind::Ignore:
            break;
    }
}

}  // namespace viv::skyquill
