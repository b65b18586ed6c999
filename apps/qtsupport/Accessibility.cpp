/*
 * Strips mnemonic markers from visible text and names widgets, icon buttons and labelled fields
 * after the result.
 */
#include "qtsupport/Accessibility.h"

#include <QAbstractButton>
#include <QLabel>

namespace viv::gui {

QString withoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Each single '&' is dropped and a pair yields one, so "&&&x" becomes "&x" and a trailing '&'
    // vanishes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

void nameAfterText(QWidget* widget, const QString& visibleText) {
    widget->setAccessibleName(withoutMnemonic(visibleText));
}

void nameIconButton(QAbstractButton* button, const QString& name) {
    button->setText(name);
    button->setToolTip(withoutMnemonic(name));
    button->setAccessibleName(withoutMnemonic(name));
}

void linkLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    field->setAccessibleName(withoutMnemonic(label->text()));
}

}  // namespace viv::gui
