/*
 * Wraps QMessageBox so that every compose prompt is a modal box with the same title and an
 * explicit default button.
 */
#include "skyquill/lib/compose/ComposePrompts.h"

#include <QMessageBox>

namespace viv::skyquill {

namespace {

int runBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromUtf8(kComposeBoxTitle), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // exec() blocks until the box closes and returns the standard button that ended it.
    return box.exec();
}

}  // namespace

void showComposeError(QWidget* parent, const QString& text) {
    runBox(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showComposeInformation(QWidget* parent, const QString& text) {
    runBox(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askComposeQuestion(QWidget* parent, const QString& text, bool noByDefault) {
    // Any result other than Yes, including closing the box another way, counts as No.
    return runBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                  noByDefault ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace viv::skyquill
