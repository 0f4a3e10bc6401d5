#pragma once

#include "print/PagePlayback.h"
#include "print/PrevX.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Pictures of windows and PDF files of reports, kept for a person to look at: with
// MENSALTO_REPORT_SHOTS naming a folder (made when missing), each is written there as <name>.png
// or <name>.pdf; without it nothing is written. Each answers whether what was asked was done:
// true when nothing was asked, false when the folder or the file could not be written.

inline QString KeptFolder()
{
    return qEnvironmentVariable("MENSALTO_REPORT_SHOTS");
}

// A picture drawn by the test itself.
inline bool KeepPicture(const QImage &picture, const QString &name)
{
    const QString folder = KeptFolder();
    if (folder.isEmpty())
        return true;
    return QDir().mkpath(folder) && picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The widget as it shows (pass its window() for the whole top-level window). Pending events are
// handled first, so that layouts and deferred repaints have settled before the grab.
inline bool KeepPicture(QWidget *widget, const QString &name)
{
    if (KeptFolder().isEmpty())
        return true;
    QCoreApplication::processEvents();
    return KeepPicture(widget->grab().toImage(), name);
}

// Every page of the report as one PDF file, through the program's own PDF writer.
inline bool KeepReport(const TPrevX &report, const QString &name)
{
    const QString folder = KeptFolder();
    if (folder.isEmpty())
        return true;
    return QDir().mkpath(folder) && WritePdf(report, QDir(folder).filePath(name + QStringLiteral(".pdf")));
}
