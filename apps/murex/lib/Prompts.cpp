/*
 * Builds the modal questions the page commands ask. Each dialog lives on the stack and runs
 * exec(), which blocks in a nested event loop until it is answered, so other events, including
 * worker results, can be handled meanwhile. Declining gives nullopt or false.
 */
#include "murex/lib/Prompts.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "qtsupport/Accessibility.h"

namespace viv::murex {

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromLatin1(kPrompt), this);
    field_ = new QLineEdit(this);
    field_->setEchoMode(QLineEdit::Password);
    gui::linkLabel(label, field_);
    layout->addWidget(label);
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus goes to the password field so typing lands there as soon as the dialog opens.
    field_->setFocus();
}

QString PasswordDialog::password() const {
    return field_->text();
}

std::optional<QString> askPassword(QWidget* parent) {
    PasswordDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text is returned as typed, not trimmed, and an empty password is a valid answer.
    return dialog.password();
}

bool askYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vivorizud"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default button, so pressing Enter never confirms a delete.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> askWebPageAddress(QWidget* parent, const QString& initial) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Input"));
    dialog.setLabelText(QStringLiteral("Type web page address."));
    dialog.setTextValue(initial);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text comes back untrimmed; linkWebPage trims it.
    return dialog.textValue();
}

}  // namespace viv::murex
