#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

// With MENSALTO_REPORT_SHOTS naming a folder, a window is also kept there as a picture to be looked
// at (its top-level window, as the user sees it).
inline void KeepPicture(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("MENSALTO_REPORT_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        widget->window()->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}
