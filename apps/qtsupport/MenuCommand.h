#pragma once
// A menu item with its shortcut, calling `slot` in `receiver`'s context.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>

namespace viv::gui {

template <class Slot>
QAction* addMenuCommand(QMenu* menu, QObject* receiver, const QString& text, const QKeySequence& key,
                        Slot slot) {
    QAction* action = menu->addAction(text);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

}  // namespace viv::gui
