#pragma once
// The message boxes of the compose window and its dialogs: modal, with the
// program's name as their title.
#include <QString>

class QWidget;

namespace viv::skyquill {

inline constexpr const char* kComposeBoxTitle = "Skyquill";

void showComposeError(QWidget* parent, const QString& text);
void showComposeInformation(QWidget* parent, const QString& text);
// A Yes/No question; true for Yes. `noByDefault` makes No the default button.
bool askComposeQuestion(QWidget* parent, const QString& text, bool noByDefault = false);

}  // namespace viv::skyquill
