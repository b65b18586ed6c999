#pragma once
// Helpers that give every control the accessible name a screen reader (and
// the end-to-end tests) look for: its visible text, without the mnemonic
// marker; icon-only buttons get the name of their command.
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;
class QAction;

namespace viv::gui {

// "Check &Now" -> "Check Now"; "&&" stands for one "&".
QString withoutMnemonic(const QString& text);

// Sets the widget's accessible name to its visible text.
void nameAfterText(QWidget* widget, const QString& visibleText);

// An icon-only button: its command name becomes its accessible name, its
// tooltip and its (not shown) text.
void nameIconButton(QAbstractButton* button, const QString& name);

// Links a label to the field it describes (its accessible name and mnemonic
// then reach the field).
void linkLabel(QLabel* label, QWidget* field);

}  // namespace viv::gui
