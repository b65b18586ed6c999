#pragma once
// The pictures of skyquill's windows, built in from icons/skyquill.qrc.
#include <QIcon>

namespace viv::skyquill {

// The list's item image: 0 unread, 1 read, 2 unread with attachments, 3 read
// with attachments.
QIcon mailImage(int index);
QIcon mailboxWindowIcon();
QIcon messageViewIcon();

}  // namespace viv::skyquill
