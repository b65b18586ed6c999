/*
 * Builds a modal prompt from a label, one line edit and OK/Cancel buttons; the caller runs the
 * dialog and then reads the typed text through text().
 */
#include "skyquill/lib/TextPromptDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qtsupport/Accessibility.h"
#include "qtsupport/DialogButtons.h"

namespace viv::skyquill {

TextPromptDialog::TextPromptDialog(const QString& title, const QString& prompt, bool password,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt);
    field_ = new QLineEdit;
    // Password mode hides the characters on screen, but text() still returns them as typed.
    if (password)
        field_->setEchoMode(QLineEdit::Password);
    gui::linkLabel(label, field_);
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(gui::okCancelButtons(this));
}

QString TextPromptDialog::text() const {
    return field_->text();
}

}  // namespace viv::skyquill
