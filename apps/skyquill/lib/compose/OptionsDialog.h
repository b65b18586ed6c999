#pragma once
// The compose window's Options dialog: the sender, the server and the
// sending choices of skyquill.ini's [SETTING], read from its fields at OK
// and written by the core's rules.
#include <QDialog>
#include <string>

#include "composer/ComposerSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace viv::skyquill {

class OptionsDialog : public QDialog {
    Q_OBJECT
  public:
    // current: the settings the compose window works with; folder: the
    // program folder holding skyquill.ini and the signature file.
    OptionsDialog(composer::ComposerSettings current, std::string folder, QWidget* parent = nullptr);

    // Reads every field, writes the changed values to skyquill.ini and
    // closes; a failed write is shown and keeps the dialog open.
    void accept() override;

    // The settings as accepted (the current ones before OK).
    const composer::ComposerSettings& settings() const { return settings_; }

  private:
    void updateEnabled();
    void sslSwitched(bool on);
    void openSignature();
    void registerHandler();

    composer::ComposerSettings settings_;
    std::string folder_;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* server_ = nullptr;
    QCheckBox* useLogin_ = nullptr;
    QLineEdit* loginName_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* signature_ = nullptr;
    QCheckBox* gdiFont_ = nullptr;
    QComboBox* charset_ = nullptr;
    QCheckBox* saveMail_ = nullptr;
    QSpinBox* port_ = nullptr;
    QCheckBox* useSsl_ = nullptr;
    QCheckBox* acceptCert_ = nullptr;
};

}  // namespace viv::skyquill
