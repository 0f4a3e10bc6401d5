#include "app/SampleDatabase.h"

#include "common/AppPaths.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

void renameOrThrow(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DbError(DbErrorKind::IoError, QStringLiteral("cannot rename %1 to %2").arg(from, to), QString(), errno);
}

// Building folders of starts that ended before they were done.
void removeStaleBuildingFolders(const QString &folder)
{
    const QFileInfo sample(folder);
    static const QRegularExpression building(QStringLiteral("\\.building-(\\d+)$"));
    for (const QFileInfo &fi : QDir(sample.absolutePath()).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!fi.fileName().startsWith(sample.fileName() + u'.'))
            continue;
        const QRegularExpressionMatch m = building.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        const bool alive = pid > 0 && (pid == QCoreApplication::applicationPid() || ::kill(pid_t(pid), 0) == 0 || errno == EPERM);
        if (!alive)
            QDir(fi.absoluteFilePath()).removeRecursively();
    }
}

} // namespace

bool EnsureSampleDatabase()
{
    const QString folder = QDir::cleanPath(GetSampleDatabaseDir());
    // The sample is made whole in a folder of its own and only then put in place under its name, so
    // that a start that is killed half way leaves nothing that a later start would take for the
    // sample. A sample folder without a database file (left by an older start) gets one.
    if (QFileInfo::exists(Db::databaseFileIn(folder)))
        return true;
    removeStaleBuildingFolders(folder);
    const QString building = folder + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
    try {
        QDir(building).removeRecursively();
        if (!QDir().mkpath(building))
            throw DbError(DbErrorKind::IoError, QStringLiteral("cannot create ") + building, QString(), EACCES);
        {
            SqliteOptions options;
            options.create = true;
            std::unique_ptr<Db> db = Db::openFolder(building, options);
            CreateOrUpgradeDatabase(*db);
        } // the last connection folds its journal into the file
        if (QFileInfo(folder).isDir()) {
            renameOrThrow(Db::databaseFileIn(building), Db::databaseFileIn(folder));
            QDir(building).removeRecursively();
        } else {
            renameOrThrow(building, folder);
        }
        return true;
    } catch (const std::exception &e) {
        QDir(building).removeRecursively();
        ReportDbError(e);
        return false;
    }
}
