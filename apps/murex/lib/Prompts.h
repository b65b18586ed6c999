#pragma once
// The questions the tray program asks: the protection password, yes/no
// questions and the web page address. Each is a modal dialog that reads its
// fields when OK is pressed.
#include <QDialog>
#include <optional>

class QLineEdit;
class QWidget;

namespace viv::murex {

// "Vivorizud" / "Type your password." with OK and Cancel.
class PasswordDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Vivorizud";
    static constexpr const char* kPrompt = "Type your password.";
    explicit PasswordDialog(QWidget* parent = nullptr);
    QString password() const;
    QLineEdit* field() const { return field_; }

  private:
    QLineEdit* field_ = nullptr;
};

// The password typed, or nullopt after Cancel.
std::optional<QString> askPassword(QWidget* parent);

// A question with Yes and No (question icon) titled "Vivorizud"; true for Yes.
bool askYesNo(QWidget* parent, const QString& text);

// "Input" / "Type web page address." with `initial` in the field; the text
// after OK, nullopt after Cancel.
std::optional<QString> askWebPageAddress(QWidget* parent, const QString& initial);

}  // namespace viv::murex
