#pragma once
// The OK and Cancel row of a dialog, named after their visible texts and
// wired to accept and reject.
#include <QDialogButtonBox>
#include <QString>

class QDialog;

namespace viv::gui {

// okText replaces "OK" on the accepting button (with its mnemonic, if any).
QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okText = QStringLiteral("OK"));

}  // namespace viv::gui
