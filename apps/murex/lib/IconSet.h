#pragma once
// The tray program's pictures: built-in PNG pixmaps of each size, drawn from
// the SVG pictures in icons/ at build time (iconbake/IconBake.cpp). Each
// icon is read once, the first time it is asked for.
#include <QIcon>

#include "checker/AccountKind.h"
#include "checker/MailListItem.h"
#include "checker/Scheduler.h"

namespace viv::murex {

class IconSet {
  public:
    static QIcon tray(TrayIconState state);
    // The window's own icon (the normal tray icon).
    static QIcon program();
    // The page tab's mark while its account has new mail.
    static QIcon newMailTab();
    // The picture in front of a list row.
    static QIcon listImage(MailRowImage image);
    static QIcon kind(AccountKind kind);
    static QIcon deleteButton();
    static QIcon viewButton();
    static QIcon runButton();
};

}  // namespace viv::murex
