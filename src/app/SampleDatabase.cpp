#include "app/SampleDatabase.h"

#include "common/AppPaths.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/Schema.h"

#include <QDir>
#include <QFileInfo>

bool EnsureSampleDatabase()
{
    const QString folder = GetSampleDatabaseDir();
    if (QFileInfo::exists(folder))
        return true;
    try {
        if (!QDir().mkpath(folder))
            throw DbError(DbErrorKind::IoError, QStringLiteral("cannot create ") + folder, QString(), 13);
        SqliteOptions options;
        options.create = true;
        std::unique_ptr<Db> db = Db::openFolder(folder, options);
        CreateOrUpgradeDatabase(*db);
        return true;
    } catch (const std::exception &e) {
        QDir(folder).removeRecursively();
        ReportDbError(e);
        return false;
    }
}
