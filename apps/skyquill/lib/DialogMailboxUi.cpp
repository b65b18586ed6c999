/*
 * Answers the mailbox window's MailboxUi callbacks with modal Qt dialogs parented to the stored
 * widget. Each method blocks in exec() or a static QFileDialog call until the user answers. A
 * cancel becomes nullopt, or an empty list for the file chooser. Text crosses between the core's
 * UTF-8 strings and QString only through qs and toStd.
 */
#include "skyquill/lib/DialogMailboxUi.h"

#include <QFileDialog>
#include <QMessageBox>

#include "qtsupport/QtText.h"
#include "skyquill/lib/FindDialog.h"
#include "skyquill/lib/MailboxInfoDialog.h"
#include "skyquill/lib/SelectMailboxDialog.h"
#include "skyquill/lib/TextPromptDialog.h"

namespace viv::skyquill {

namespace {

// Stop maps to Critical. A value not listed falls through to NoIcon.
QMessageBox::Icon boxIcon(store::MessageIcon icon) {
    switch (icon) {
        case store::MessageIcon::Information:
            return QMessageBox::Information;
        case store::MessageIcon::Question:
            return QMessageBox::Question;
        case store::MessageIcon::Stop:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void DialogMailboxUi::show(const std::string& text, store::MessageIcon icon) {
    // The box lives on the stack; exec() returns once OK or close is pressed.
    QMessageBox box(boxIcon(icon), kMessageBoxTitle, gui::qs(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool DialogMailboxUi::ask(const std::string& text, store::MessageIcon icon) {
    QMessageBox box(boxIcon(icon), kMessageBoxTitle, gui::qs(text), QMessageBox::Yes | QMessageBox::No,
                    parent_);
    // No is the default button, so pressing Enter does not confirm.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> DialogMailboxUi::askPassword(const std::string& prompt) {
    TextPromptDialog dialog("Password", gui::qs(prompt), true, parent_);
    // An accepted empty entry returns an empty string, not nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return gui::toStd(dialog.text());
}

std::vector<std::string> DialogMailboxUi::chooseEmlFiles() {
    // The filter lists both cases of the extension. Cancelling returns an empty list, which is the
    // same result as choosing no files.
    QStringList files = QFileDialog::getOpenFileNames(parent_, "Add to", QString(), "E-Mail (*.eml *.EML)");
    std::vector<std::string> out;
    for (const QString& f : files) out.push_back(gui::toStd(f));
    return out;
}

std::optional<std::string> DialogMailboxUi::chooseFolder(const std::string& start) {
    QString dir = QFileDialog::getExistingDirectory(parent_, "Save as Eml", gui::qs(start));
    // An empty path is the only sign of a cancel.
    if (dir.isEmpty())
        return std::nullopt;
    return gui::toStd(dir);
}

std::optional<std::string> DialogMailboxUi::chooseRepairSource(const std::string& start) {
    // The filter limits the choice to .hdx files, starting in `start`.
    QString file =
        QFileDialog::getOpenFileName(parent_, "Repair Mailbox", gui::qs(start), "VivorIzud Mailbox (*.hdx)");
    if (file.isEmpty())
        return std::nullopt;
    return gui::toStd(file);
}

std::optional<std::string> DialogMailboxUi::chooseMoveTarget(const std::vector<std::string>& names) {
    SelectMailboxDialog dialog(names, parent_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The value of chosen() is passed on as is.
    return dialog.chosen();
}

std::optional<std::string> DialogMailboxUi::askNewMailboxName() {
    TextPromptDialog dialog("New Mailbox", "Type a name of new mailbox.", false, parent_);
    // Unlike askPassword, an accepted empty name is treated as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.text().isEmpty())
        return std::nullopt;
    return gui::toStd(dialog.text());
}

std::optional<FindRequest> DialogMailboxUi::askFind(const FindRequest& last) {
    // The dialog is filled from `last`, so the previous search comes back.
    FindDialog dialog(last, parent_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.request();
}

void DialogMailboxUi::showInformation(const store::MailboxInformation& info) {
    // Only an OK button is shown, so the exec() result carries nothing and is ignored.
    MailboxInfoDialog dialog(info, parent_);
    dialog.exec();
}

}  // namespace viv::skyquill
