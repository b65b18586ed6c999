/*
 * Lets the user pick which of a mail's attachments to write and where. Every row starts selected
 * and the folder box starts at defaultAttachmentFolder; Save writes the selected rows through
 * saveSelected and closes the dialog only when none failed, and Browse changes the folder and
 * stores it as SAVEPATH. On its first show the dialog warns when composer judges that any entry
 * may carry a virus. Its message boxes and folder chooser go through std::function members set in
 * the constructor.
 */
#include "skyquill/lib/SaveAttachmentsDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "composer/ComposerSettings.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/DialogMailboxUi.h"

namespace viv::skyquill {

std::string defaultAttachmentFolder(const std::string& settingsPath) {
    // The settings file is read on each call; the desktop is used only when Qt names one and it
    // exists as a directory.
    std::string saved = ProfileFile(settingsPath).getString("SETTING", "SAVEPATH");
    if (!saved.empty())
        return saved;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && isDirectory(gui::toStd(desktop)))
        return gui::toStd(desktop);
    return gui::toStd(QDir::homePath());
}

SaveAttachmentsDialog::SaveAttachmentsDialog(std::vector<composer::AttachmentEntry> entries,
                                             std::string programFolder, QWidget* parent)
    : QDialog(parent),
      entries_(std::move(entries)),
      settingsPath_(joinPath(programFolder, composer::kSettingsName)) {
    setWindowTitle("Save Attachments");
    showMessage = [this](const QString& text, QMessageBox::Icon icon) {
        QMessageBox box(icon, kMessageBoxTitle, text, QMessageBox::Ok, this);
        box.exec();
    };
    chooseFolder = [this](const std::string& start) -> std::optional<std::string> {
        QString dir = QFileDialog::getExistingDirectory(this, "Save Attachments", gui::qs(start));
        if (dir.isEmpty())
            return std::nullopt;
        return gui::toStd(dir);
    };

    auto* grid = new QGridLayout(this);
    model_ = new QStandardItemModel(0, 1, this);
    model_->setHorizontalHeaderLabels({"file"});
    // Row i of the model is entries_[i]; saveSelected maps selected rows back by that index.
    for (const composer::AttachmentEntry& e : entries_) {
        auto* item = new QStandardItem(gui::qs(e.name));
        item->setEditable(false);
        model_->appendRow(item);
    }
    list_ = new QTreeView;
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection with every row selected means that Save with no change writes all the
    // attachments.
    list_->selectAll();
    auto* listLabel = new QLabel("&Attachments:");
    gui::linkLabel(listLabel, list_);
    grid->addWidget(listLabel, 0, 0, 1, 3);
    grid->addWidget(list_, 1, 0, 1, 3);

    folder_ = new QLineEdit(gui::qs(defaultAttachmentFolder(settingsPath_)));
    auto* folderLabel = new QLabel("&Folder:");
    gui::linkLabel(folderLabel, folder_);
    auto* browseButton = new QPushButton("&Browse...");
    gui::nameAfterText(browseButton, browseButton->text());
    grid->addWidget(folderLabel, 2, 0);
    grid->addWidget(folder_, 2, 1);
    grid->addWidget(browseButton, 2, 2);

    auto* buttons = new QDialogButtonBox;
    QPushButton* save = buttons->addButton("&Save", QDialogButtonBox::AcceptRole);
    QPushButton* close = buttons->addButton("Close", QDialogButtonBox::RejectRole);
    gui::nameAfterText(save, save->text());
    gui::nameAfterText(close, close->text());
    save->setDefault(true);
    grid->addWidget(buttons, 3, 0, 1, 3);

    connect(browseButton, &QPushButton::clicked, this, &SaveAttachmentsDialog::browse);
    connect(save, &QPushButton::clicked, this, [this] {
        // With no row selected, Save does nothing and the dialog stays open; after any failed row
        // it stays open too, so the folder can be changed.
        if (list_->selectionModel()->selectedRows().isEmpty())
            return;
        saveSelected();
        if (!lastSaveFailed_)
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 320);
}

void SaveAttachmentsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // warned_ keeps the warning to the first show, even if the dialog is hidden and shown again.
    if (warned_)
        return;
    warned_ = true;
    if (composer::anyMayCarryVirus(entries_)) {
        // The zero-delay timer defers the modal box until the event loop runs again, after the
        // show has been handled.
        QTimer::singleShot(0, this, [this] { showMessage(composer::kVirusWarning, QMessageBox::Warning); });
    }
}

std::vector<std::string> SaveAttachmentsDialog::saveSelected() {
    std::vector<std::string> written;
    lastSaveFailed_ = false;
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    // Selected rows come in selection order; sorting writes the files in list order.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::string folder = gui::toStd(folder_->text());
    for (const QModelIndex& row : rows) {
        const composer::AttachmentEntry& entry = entries_[static_cast<size_t>(row.row())];
        const std::string& bytes = composer::attachmentBytes(entry);
        // An attachment with no bytes is skipped without setting lastSaveFailed_.
        if (bytes.empty())
            continue;
        Result<std::string> path = composer::saveAttachmentFile(folder, entry.name, bytes);
        // A failed row is reported and marks the call as failed, but later rows are still saved;
        // written holds the paths saveAttachmentFile returned.
        if (!path) {
            lastSaveFailed_ = true;
            showMessage(gui::qs(path.error().text), QMessageBox::Critical);
            continue;
        }
        written.push_back(*path);
    }
    return written;
}

void SaveAttachmentsDialog::browse() {
    std::optional<std::string> chosen = chooseFolder(gui::toStd(folder_->text()));
    if (!chosen)
        return;
    folder_->setText(gui::qs(*chosen));
    ProfileFile settings(settingsPath_);
    // SAVEPATH is rewritten only when the chosen folder differs from it; a cancelled chooser
    // changes nothing.
    if (settings.getString("SETTING", "SAVEPATH") != *chosen)
        (void)settings.writeString("SETTING", "SAVEPATH", *chosen);
}

}  // namespace viv::skyquill
