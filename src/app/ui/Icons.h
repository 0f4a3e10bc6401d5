#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The pictures of the main window: one for each tool-bar action, and the status icons of the icon
// slot (0 editing, 1 read-only).
QIcon MainActionIcon(const QString &actionName);
QPixmap StatusIconPixmap(int index);
QIcon ApplicationIcon();
