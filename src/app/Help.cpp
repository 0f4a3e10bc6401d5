/*
 * Turns a context number into a local HTML page and opens it; ShowHelpPage relies on OpenHelpPage,
 * which relies on HelpPagePath.
 */
#include "app/Help.h"

#include "common/Messages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

QString HelpPagePath(int context)
{
    const QString name = context == HelpContents ? QStringLiteral("index.html") : QStringLiteral("%1.html").arg(context);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + name;
    return QFileInfo(path).isFile() ? path : QString();
}

bool OpenHelpPage(int context)
{
    const QString path = HelpPagePath(context);
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool ShowHelpPage(int context)
{
    if (OpenHelpPage(context))
        return true;
    // Reached too when the page exists but openUrl could not hand it to the desktop.
    ShowWarning(QStringLiteral("ヘルプファイルが見つかりません。"));
    return false;
}
