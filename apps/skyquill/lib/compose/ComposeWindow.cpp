/*
 * Runs one compose window: the To, Subject, Attach and Body boxes, the File and Tools menus, and a
 * SendThread that reports stage, progress and outcome back through signals. send() checks the
 * settings and the form, adds the signature and starts the thread; sendFinished() turns the
 * outcome into message boxes and closes the window on success. closeEvent() accepts at once when
 * the mail was sent or the close was already confirmed, and otherwise calls confirmClose().
 * closeConfirmed_ is set by a confirmed close or a saved draft, and cleared by any edit and by
 * each change of the sending state.
 */
#include "skyquill/lib/compose/ComposeWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

#include "composer/AddressGroups.h"
#include "composer/AddressImport.h"
#include "composer/AttachmentPaths.h"
#include "composer/ComposerOptions.h"
#include "composer/Drafts.h"
#include "composer/EditorText.h"
#include "composer/SignatureFile.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/compose/AddressBookDialog.h"
#include "skyquill/lib/compose/ComposePrompts.h"
#include "skyquill/lib/compose/OptionsDialog.h"
#include "skyquill/lib/compose/SendThread.h"
#include "skyquill/lib/compose/SignatureDialog.h"

namespace viv::skyquill {

namespace {

constexpr const char* kRunningSendQuestion = "The process is still working.\nDo you want to exit anyway?";
constexpr const char* kDraftQuestion = "Do you want to this massage temporarily?";
constexpr const char* kStopQuestion = "Do you want to stop mail sending?";

QLineEdit* formField(QWidget* parent, const char* objectName, const std::string& text) {
    auto* edit = new QLineEdit(gui::qs(text), parent);
    edit->setObjectName(objectName);
    return edit;
}

// The action goes both into the menu and onto the window, so its shortcut works while any part of
// the window has focus. An empty sequence leaves the action without a shortcut.
QAction* command(QWidget* owner, QMenu* menu, const char* objectName, const QString& text,
                 const QKeySequence& shortcut = {}) {
    auto* action = new QAction(text, owner);
    action->setObjectName(objectName);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    menu->addAction(action);
    owner->addAction(action);
    return action;
}

// QFile::encodeName gives the path in the encoding QFile uses for file names, as raw bytes.
std::string localPath(const QUrl& url) {
    // The file name's own bytes, as the file system has them.
    QByteArray bytes = QFile::encodeName(url.toLocalFile());
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

// Order matters: the status bar and menus must exist before setSending(false), which uses the
// actions, the progress bar and the status label. body_ must exist before applyBodyFont().
ComposeWindow::ComposeWindow(std::string folder, composer::ComposeForm initial, QWidget* parent)
    : QMainWindow(parent), folder_(std::move(folder)) {
    setWindowTitle(tr("Send Mail"));
    // The settings are read once here; later changes from the Options dialog reach this window
    // only through openOptions().
    ProfileFile settingsFile(joinPath(folder_, composer::kSettingsName));
    settings_ = composer::loadComposerSettings(settingsFile);
    sendThread_ = new SendThread(this);
    connect(sendThread_, &SendThread::stageChanged, this, &ComposeWindow::sendStageChanged);
    connect(sendThread_, &SendThread::progressed, this, &ComposeWindow::sendProgressed);
    connect(sendThread_, &SendThread::finished, this, &ComposeWindow::sendFinished);
    createForm(initial);
    createStatusBar();
    createMenus();
    applyBodyFont();
    setAcceptDrops(true);
    setSending(false);
    resize(640, 480);
}

void ComposeWindow::createForm(const composer::ComposeForm& initial) {
    auto* central = new QWidget(this);
    to_ = formField(central, "to", initial.to);
    subject_ = formField(central, "subject", initial.subject);
    attach_ = formField(central, "attach", initial.attach);
    body_ = new QPlainTextEdit(central);
    body_->setObjectName("body");
    // The stored body is shown through toEditorText and read back through fromEditorText in
    // form(); the two conversions belong together.
    body_->setPlainText(gui::qs(composer::toEditorText(initial.body)));
    body_->document()->setDocumentMargin(5);

    auto label = [central](const QString& text, QWidget* field) {
        auto* l = new QLabel(text, central);
        gui::linkLabel(l, field);
        return l;
    };
    auto* address = new QPushButton(tr("&Address..."), central);
    address->setObjectName("addressButton");
    gui::nameAfterText(address, address->text());
    auto* browse = new QPushButton(tr("&Browse..."), central);
    browse->setObjectName("browseButton");
    gui::nameAfterText(browse, browse->text());

    auto* grid = new QGridLayout(central);
    grid->addWidget(label(tr("&To:"), to_), 0, 0);
    grid->addWidget(to_, 0, 1);
    grid->addWidget(address, 0, 2);
    grid->addWidget(label(tr("S&ubject:"), subject_), 1, 0);
    grid->addWidget(subject_, 1, 1, 1, 2);
    grid->addWidget(label(tr("Attac&h:"), attach_), 2, 0);
    grid->addWidget(attach_, 2, 1);
    grid->addWidget(browse, 2, 2);
    grid->addWidget(label(tr("Bo&dy:"), body_), 3, 0, Qt::AlignTop);
    grid->addWidget(body_, 3, 1, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    setCentralWidget(central);

    // The boxes take dropped files as attachments instead of as text.
    for (QWidget* w : {static_cast<QWidget*>(to_), static_cast<QWidget*>(subject_),
                       static_cast<QWidget*>(attach_), body_->viewport()})
        w->installEventFilter(this);
    // Both the line edits and the body report changes through formEdited(). Text set by
    // appendRecipients, by a drop or by Browse counts too, since setText emits textChanged.
    for (QLineEdit* edit : {to_, subject_, attach_})
        connect(edit, &QLineEdit::textChanged, this, &ComposeWindow::formEdited);
    connect(body_, &QPlainTextEdit::textChanged, this, &ComposeWindow::formEdited);
    connect(address, &QPushButton::clicked, this, &ComposeWindow::chooseAddresses);
    connect(browse, &QPushButton::clicked, this, &ComposeWindow::browseAttachment);
}

void ComposeWindow::createStatusBar() {
    status_ = new QLabel(this);
    status_->setObjectName("status");
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->setAccessibleName(tr("Progress"));
    progress_->setRange(0, 100);
    progress_->setMaximumWidth(160);
    // The bar stays hidden until the Connecting stage resets it to 0 and shows it.
    progress_->hide();
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);
    showStatus(tr("Ready"));
}

void ComposeWindow::createMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    sendAction_ = command(this, file, "sendAction", tr("&Send"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    stopAction_ = command(this, file, "stopAction", tr("S&top"));
    QAction* draft = command(this, file, "saveTemporallyAction", tr("Save Te&mporally"), QKeySequence::Save);
    file->addSeparator();
    QMenu* import = file->addMenu(tr("&Import"));
    QAction* wab = command(this, import, "importWabAction", tr("&Windows Address Book"));
    QAction* importText = command(this, import, "importTextAction", tr("Address As &Text..."));
    QMenu* exportMenu = file->addMenu(tr("&Export"));
    QAction* exportText = command(this, exportMenu, "exportTextAction", tr("Address As &Text..."));
    file->addSeparator();
    QAction* closeAction = command(this, file, "closeAction", tr("&Close"), QKeySequence::Close);

    QMenu* tools = menuBar()->addMenu(tr("T&ools"));
    QAction* address = command(this, tools, "addressAction", tr("&Address..."));
    QAction* options = command(this, tools, "optionsAction", tr("&Options..."));
    QAction* signature = command(this, tools, "signatureAction", tr("Si&gnature..."));

    connect(sendAction_, &QAction::triggered, this, &ComposeWindow::send);
    connect(stopAction_, &QAction::triggered, this, &ComposeWindow::stop);
    connect(draft, &QAction::triggered, this, &ComposeWindow::saveTemporally);
    connect(wab, &QAction::triggered, this, &ComposeWindow::importWab);
    connect(importText, &QAction::triggered, this, &ComposeWindow::importText);
    connect(exportText, &QAction::triggered, this, &ComposeWindow::exportText);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    connect(address, &QAction::triggered, this, &ComposeWindow::chooseAddresses);
    connect(options, &QAction::triggered, this, &ComposeWindow::openOptions);
    connect(signature, &QAction::triggered, this, &ComposeWindow::openSignature);
}

void ComposeWindow::applyBodyFont() {
    // gdiFont selects the application's normal font; otherwise the body uses the system
    // fixed-width font.
    body_->setFont(settings_.gdiFont ? QApplication::font()
                                     : QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

composer::ComposeForm ComposeWindow::form() const {
    return composer::ComposeForm{gui::toStd(to_->text()), gui::toStd(subject_->text()),
                                 gui::toStd(attach_->text()),
                                 composer::fromEditorText(gui::toStd(body_->toPlainText()))};
}

void ComposeWindow::send() {
    // Keeps a second start from happening while a send is already running.
    if (sendThread_->running())
        return;
    // When the settings are incomplete, the Options dialog opens instead of a send, and the user
    // has to press Send again afterwards.
    if (composer::needsOptions(settings_)) {
        openOptions();
        return;
    }
    composer::ComposeForm mail = form();
    // checkForm returns a message for a form it refuses and nothing for one that may be sent.
    if (std::optional<std::string> problem = composer::checkForm(mail)) {
        showComposeError(this, gui::qs(*problem));
        return;
    }
    // The signature is added only to the copy handed to the thread, so the body box keeps the text
    // as typed.
    mail.body = composer::signedBody(mail.body, settings_.signature, folder_);
    // If start() refuses, the window stays idle with Send enabled.
    if (sendThread_->start(settings_, std::move(mail), folder_))
        setSending(true);
}

void ComposeWindow::stop() {
    if (!sendThread_->running())
        return;
    // No is the default button, so Enter keeps the send running. Within this file the window
    // returns to idle only when the finished signal arrives.
    if (askComposeQuestion(this, tr(kStopQuestion), true))
        sendThread_->requestStop();
}

void ComposeWindow::sendStageChanged(composer::SendStage stage) {
    switch (stage) {
        case composer::SendStage::Preparing:
            showStatus(tr("Preparing message."));
            break;
        case composer::SendStage::Connecting:
            // The SMTP server name from the settings fills the %1 placeholder.
            showStatus(tr("Trying to connect '%1'.").arg(gui::qs(settings_.smtp)));
            progress_->setValue(0);
            progress_->show();
            break;
        case composer::SendStage::Sending:
            showStatus(tr("Sending"));
            break;
    }
}

void ComposeWindow::sendProgressed(int percent) {
    progress_->setValue(percent);
}

void ComposeWindow::sendFinished(const composer::SendOutcome& outcome) {
    // Idle state is restored first, so the message boxes below appear with Send enabled and the
    // busy cursor gone.
    setSending(false);
    // A store error gets its own box before the send's result, and it can appear even when the
    // send succeeded.
    if (!outcome.storeError.empty())
        showComposeError(this, gui::qs(outcome.storeError));
    if (outcome.succeeded) {
        // sent_ is set before close(), so closeEvent() accepts without offering to save a draft.
        sent_ = true;
        showComposeInformation(this, gui::qs(composer::kSendSuccess));
        close();
        return;
    }
    showComposeError(this, gui::qs(outcome.error));
}

void ComposeWindow::setSending(bool sending) {
    sendAction_->setEnabled(!sending);
    stopAction_->setEnabled(sending);
    // Entering or leaving the sending state clears any earlier close confirmation, because
    // confirmClose() asks a different question depending on whether a send is running.
    closeConfirmed_ = false;
    if (sending) {
        setCursor(Qt::BusyCursor);
        return;
    }
    unsetCursor();
    progress_->hide();
    showStatus(tr("Ready"));
}

void ComposeWindow::showStatus(const QString& text) {
    status_->setText(text);
}

void ComposeWindow::formEdited() {
    closeConfirmed_ = false;
}

void ComposeWindow::saveTemporally() {
    Result<int> saved = composer::saveDraft(folder_, form());
    // A Malformed error is shown as information and any other as an error; in both cases the
    // window stays open.
    if (!saved) {
        if (saved.error().kind == ErrorKind::Malformed)
            showComposeInformation(this, gui::qs(saved.error().text));
        else
            showComposeError(this, gui::qs(saved.error().text));
        return;
    }
    // Marking the close as confirmed keeps closeEvent() from asking again about a draft that was
    // just saved.
    closeConfirmed_ = true;
    close();
}

bool ComposeWindow::confirmClose() {
    // While a send is running, the only question is whether to leave it; the draft offer is
    // skipped.
    if (sendThread_->running()) {
        closeConfirmed_ = askComposeQuestion(this, tr(kRunningSendQuestion), true);
        return closeConfirmed_;
    }
    composer::ComposeForm mail = form();
    // The draft question comes only for an unsent, non-empty form, and answering No closes without
    // saving. A failed save shows the error and keeps the window open.
    if (!sent_ && !mail.empty() && askComposeQuestion(this, tr(kDraftQuestion))) {
        Result<int> saved = composer::saveDraft(folder_, mail);
        if (!saved) {
            showComposeError(this, gui::qs(saved.error().text));
            return false;
        }
    }
    closeConfirmed_ = true;
    return true;
}

void ComposeWindow::closeEvent(QCloseEvent* event) {
    // Because of short-circuit evaluation, confirmClose() runs, and may prompt, only when neither
    // flag already allows the close.
    if (sent_ || closeConfirmed_ || confirmClose())
        event->accept();
    else
        event->ignore();
}

void ComposeWindow::chooseAddresses() {
    AddressBookDialog dialog(folder_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The To box's current text is passed in together with the checked entries, so existing
    // recipients go into appendRecipients as well.
    to_->setText(gui::qs(composer::appendRecipients(gui::toStd(to_->text()), dialog.chosen())));
}

void ComposeWindow::browseAttachment() {
    ProfileFile settingsFile(joinPath(folder_, composer::kSettingsName));
    // The file dialog opens in the folder stored under SETTING/LASTPATH, and the chosen file's
    // folder is written back there afterwards; a failed write is ignored.
    QString start = gui::qs(settingsFile.getString("SETTING", "LASTPATH"));
    QString chosen = QFileDialog::getOpenFileName(
        this, QString(), start,
        tr("All Files (*);;ZIP Files (*.zip);;Text Files (*.txt);;HTML Files (*.htm *.html);;Execution Files "
           "(*.exe)"));
    if (chosen.isEmpty())
        return;
    // The QUrl round trip lets localPath() turn the dialog's path into file-system bytes.
    std::string path = localPath(QUrl::fromLocalFile(chosen));
    attach_->setText(gui::qs(composer::appendAttachments(gui::toStd(attach_->text()), {path})));
    (void)settingsFile.writeString("SETTING", "LASTPATH", std::string_view(folderOf(path)));
}

void ComposeWindow::openOptions() {
    // The window takes dialog.settings() and refreshes the body font only on OK; Cancel keeps the
    // current values.
    OptionsDialog dialog(settings_, folder_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings_ = dialog.settings();
    applyBodyFont();
}

void ComposeWindow::openSignature() {
    SignatureDialog dialog(folder_, this);
    dialog.exec();
}

void ComposeWindow::importWab() {
    // This import asks for no file, and only a failure is reported.
    if (Status read = composer::importWab(); !read)
        showComposeError(this, gui::qs(read.error().text));
}

void ComposeWindow::importText() {
    QString chosen =
        QFileDialog::getOpenFileName(this, QString(), QString(), tr("Text file (*.txt);;CSV file (*.csv)"));
    if (chosen.isEmpty())
        return;
    // On success, the text that importText returns is shown as information.
    Result<std::string> added = composer::importText(folder_, localPath(QUrl::fromLocalFile(chosen)));
    if (added)
        showComposeInformation(this, gui::qs(*added));
    else
        showComposeError(this, gui::qs(added.error().text));
}

void ComposeWindow::exportText() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("Text file (*.txt)"), tr("CSV file (*.csv)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("address.txt"));
    // Nothing is exported when the dialog is cancelled or returns no selected file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    Status written =
        composer::exportText(folder_, localPath(QUrl::fromLocalFile(dialog.selectedFiles().first())));
    if (!written)
        showComposeError(this, gui::qs(written.error().text));
}

bool ComposeWindow::carriesFiles(const QMimeData* mime) {
    // A drag counts as carrying files when at least one of its URLs is a local file; a drag with
    // only remote URLs is refused.
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

void ComposeWindow::attachDropped(const QMimeData* mime) {
    std::vector<std::string> paths;
    // Non-local URLs in a mixed drop are skipped, so only local files reach the Attach box.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.push_back(localPath(url));
    }
    attach_->setText(gui::qs(composer::appendAttachments(gui::toStd(attach_->text()), paths)));
}

bool ComposeWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Drags without local files fall through to the base handling, so the box itself
            // handles them.
            if (!carriesFiles(drag->mimeData()))
                break;
            drag->acceptProposedAction();
            // Returning true consumes the event, so the filtered box never handles this drag
            // itself.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!carriesFiles(drop->mimeData()))
                break;
            attachDropped(drop->mimeData());
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The window's own handlers cover drags and drops outside the filtered boxes, such as on the
// labels or the status bar.
void ComposeWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesFiles(event->mimeData()))
        event->acceptProposedAction();
}

void ComposeWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFiles(event->mimeData()))
        event->acceptProposedAction();
}

void ComposeWindow::dropEvent(QDropEvent* event) {
    if (!carriesFiles(event->mimeData()))
        return;
    attachDropped(event->mimeData());
    event->acceptProposedAction();
}

}  // namespace viv::skyquill
