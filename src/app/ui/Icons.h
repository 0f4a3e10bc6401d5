#pragma once

#include "widgets/ui/GlyphIcon.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

// The pictures of the main window: one for each tool-bar action (the status icons of the icon slot
// are StatusIconPixmap).
QIcon MainActionIcon(const QString &actionName);
QIcon ApplicationIcon();
