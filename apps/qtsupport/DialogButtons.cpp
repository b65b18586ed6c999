/*
 * Builds the standard accept/cancel button row for a dialog and connects it to that dialog's
 * accept and reject.
 */
#include "qtsupport/DialogButtons.h"

#include <QDialog>
#include <QPushButton>

#include "qtsupport/Accessibility.h"

namespace viv::gui {

// The box is created without a parent; it is owned by whichever layout the caller adds it to.
QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okText) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // The box's own OK text is kept when the default is asked for; any other text, mnemonic
    // included, replaces it.
    if (okText != QStringLiteral("OK"))
        ok->setText(okText);
    nameAfterText(ok, okText);
    nameAfterText(buttons->button(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace viv::gui
