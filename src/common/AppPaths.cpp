/*
 * Works out the folders and files the program uses from the platform's standard locations, with
 * the home folder as the fallback where a location is unknown. The settings file and the sample
 * database share one base folder.
 */
#include "common/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString settingsFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Tessarine/Mensalto"));
}
} // namespace

// Creates the folder as well, so that the file can be written on a first start; the other
// functions here only return paths.
QString GetIniFileName()
{
    const QString folder = settingsFolder();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/Mensalto.ini");
}

QString GetSampleDatabaseDir()
{
    return settingsFolder() + QStringLiteral("/MensaltoSample");
}

QString GetTempDir()
{
    return QDir::cleanPath(QDir::tempPath());
}

QString GetPrivateDir()
{
    return GetTempDir() + QStringLiteral("/mensalto");
}

QString GetMyDocumentsDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir::cleanPath(dir);
}

// Climbs until a folder exists: for "/data/shop/old" with only "/data" present it gives "/data".
// An empty or relative path gives the home folder, and the root check ends the climb.
QString NearestExistingFolder(const QString &path)
{
    if (path.trimmed().isEmpty() || !QDir::isAbsolutePath(path))
        return QDir::homePath();
    QFileInfo at(QDir::cleanPath(path));
    while (!at.isDir() && !at.isRoot())
        at = QFileInfo(at.absolutePath());
    return at.isDir() ? at.absoluteFilePath() : QDir::homePath();
}
