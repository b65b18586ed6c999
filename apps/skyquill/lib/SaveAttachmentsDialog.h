#pragma once
// The "Save Attachments" dialog: the mail's attachments (one column "file"),
// the folder they go to and its browse button. The selected rows are saved
// under safe names, never over an existing file.
#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "composer/AttachmentFiles.h"

class QLineEdit;
class QStandardItemModel;
class QTreeView;

namespace viv::skyquill {

class SaveAttachmentsDialog : public QDialog {
    Q_OBJECT
  public:
    // entries: the mail's attachments (their parts stay alive while the
    // dialog does); programFolder: where skyquill.ini keeps SAVEPATH.
    SaveAttachmentsDialog(std::vector<composer::AttachmentEntry> entries, std::string programFolder,
                          QWidget* parent = nullptr);

    // What the dialog shows and asks; tests replace them.
    std::function<void(const QString& text, QMessageBox::Icon icon)> showMessage;
    std::function<std::optional<std::string>(const std::string& start)> chooseFolder;

    // Saves every selected row into the folder box's folder; an attachment
    // without content makes no file. A failure is shown and the next row goes
    // on. Returns the paths written.
    std::vector<std::string> saveSelected();
    // The folder browser: the chosen folder fills the box and, when it
    // differs, becomes SAVEPATH.
    void browse();

    QLineEdit* folderField() const { return folder_; }
    QTreeView* list() const { return list_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::vector<composer::AttachmentEntry> entries_;
    std::string settingsPath_;
    bool warned_ = false;
    bool lastSaveFailed_ = false;
    QStandardItemModel* model_;
    QTreeView* list_;
    QLineEdit* folder_;
};

// The folder attachments are saved to first: SAVEPATH, else the desktop
// folder, else the home folder.
std::string defaultAttachmentFolder(const std::string& settingsPath);

}  // namespace viv::skyquill
