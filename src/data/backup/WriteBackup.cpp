// Writing a backup file: under a temporary name, checked, pushed to the disk, then renamed into place.

#include "data/BackupFile.h"

#include "data/backup/BackgroundSync.h"
#include "data/backup/BackupNames.h"
#include "data/backup/FileCheck.h"
#include "data/backup/Messages.h"
#include "data/backup/TemporaryFiles.h"
#include "data/backup/Writing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace backup {

// Matching ignores case and surrounding blanks. Names that are empty, repeated, reserved, absent
// from the database or not plain identifiers are skipped without an error: asking for " foundinfo
// " and "FOUNDINFO" gives one entry, so the result can be shorter than the request, or empty.
QList<SourceTable> resolveTables(Db &db, const QStringList &requested)
{
    QHash<QString, QString> live;
    for (const QString &n : db.tableNames())
        live.insert(n.toLower(), n);
    QList<SourceTable> tables;
    QSet<QString> seen;
    for (const QString &r : requested) {
        const QString lower = r.trimmed().toLower();
        if (lower.isEmpty() || seen.contains(lower) || reservedTableName(lower) || !live.contains(lower) || !plainIdentifier(lower))
            continue;
        seen.insert(lower);
        // SQL needs the spelling the database holds, while the backup lists the schema's. A table
        // the schema does not know keeps its stored name for both.
        const QString stored = live.value(lower);
        const TableDef *known = FindTable(stored);
        tables << SourceTable{stored, known ? known->name : stored};
    }
    return tables;
}

TableVersion sourceVersion(Db &db)
{
    return ReadTableVersion(db, QStringLiteral("FoundInfo")).value_or(TableVersion{});
}

// Raises DatabaseDamaged when the database fails its own check (SQLite; a server checks its own).
void blameDamagedSource(Db &db)
{
    // Returning here raises nothing, so a caller goes on to throw the error it already had.
    if (!db.isSqlite() || db.inTransaction())
        return;
    QString verdict;
    try {
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")))
            verdict = q.lastError().databaseText();
        QStringList problems;
        while (q.next())
            problems << q.value(0).toString();
        // A sound database answers with the single row "ok". Anything else is a list of problems,
        // of which the first three are kept for the message.
        if (verdict.isEmpty() && problems != QStringList{QStringLiteral("ok")})
            verdict = problems.mid(0, 3).join(u'\n');
    } catch (const std::exception &e) {
        verdict = QString::fromUtf8(e.what());
    }
    if (verdict.isEmpty())
        return;
    // Raised outside the try block, whose handler would otherwise turn it into a mere verdict
    // text.
    raiseDamagedSource(db, verdict);
}

} // namespace backup

using namespace backup;

// All writing and checking happens under the temporary name. The rename near the end is what
// replaces an earlier backup, so a failure before it leaves that one in place.
BackupInfo WriteBackupFile(Db &db, const QString &fileName, const QString &description, const QStringList &tables,
                           const BackupProgress &progress)
{
    // Blankness is judged on the trimmed text, but the length on the text as given, in UTF-16
    // units.
    if (description.trimmed().isEmpty() || description.size() > MaxBackupDescriptionLength)
        throw DbError(DbErrorKind::Other, QStringLiteral("バックアップの説明は1文字以上%1文字以内です。").arg(MaxBackupDescriptionLength));
    if (fileName.trimmed().isEmpty())
        throw DbError(DbErrorKind::Other, QStringLiteral("バックアップファイル名がありません。"));
    if (db.isEmptyFolder())
        throw DbError(DbErrorKind::NoData, QStringLiteral("接続先にデータベースがありません。"));
    const QFileInfo target(QFileInfo(fileName).absoluteFilePath());
    // An existing plain file passes, as the rename replaces it. A folder of that name is refused
    // before any copying.
    if (target.exists() && !target.isFile())
        throw DbError(DbErrorKind::Other, QStringLiteral("同じ名前のフォルダがあるためバックアップできません。\n%1")
                                              .arg(QDir::toNativeSeparators(target.filePath())));
    // mkpath also succeeds when the folder is already there. It gives no reason for a failure, so
    // EACCES is supplied.
    if (!QDir().mkpath(target.absolutePath()))
        throw DbError(DbErrorKind::IoError, QStringLiteral("フォルダを作成できません。\n%1").arg(QDir::toNativeSeparators(target.absolutePath())),
                      QString(), EACCES);

    report(progress, 0);
    const QList<SourceTable> sources = resolveTables(db, tables);
    BackupInfo info;
    info.description = description;
    info.created = QDateTime::currentDateTime();
    info.sourceEngine = db.engine();
    for (const SourceTable &t : sources)
        info.tables << t.name;

    info.sourceDatabase = db.ensureIdentity();
    info.backupId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    removeStaleParts(target.absoluteDir());
    TemporaryFile temp(temporaryNameFor(target));
    // A file that fails its check: a copy of a damaged database does, and then the database is
    // the one to name.
    const auto checkFailed = [&](const BackupRefused &e) {
        // This throws when the source is damaged, so the lines below run only when it raised
        // nothing.
        blameDamagedSource(db);
        QString detail = e.message();
        // The user knows the target name, not the temporary one.
        detail.replace(QDir::toNativeSeparators(temp.name()), QDir::toNativeSeparators(target.filePath()));
        return DbError(DbErrorKind::Other, QStringLiteral("書き込んだバックアップファイルの検証に失敗しました。\n") + detail);
    };
    // A server's backup checks every page it wrote itself, before it returns.
    bool pagesChecked = db.isPostgres();
    // Declared after temp, so it is destroyed before it when an error unwinds this function.
    BackgroundSync sync;
    try {
        // For SQLite, pagesChecked is set by the call: true only if readers of the same snapshot
        // could be opened.
        info = db.isSqlite() ? writeFromSqlite(db, temp.name(), info, sources, progress, pagesChecked, sync)
                             : writeFromPostgres(db, temp.name(), target.filePath(), info, sources, progress, sync);
    } catch (const BackupRefused &e) {
        if (db.isSqlite())
            throw;
        throw checkFailed(e);
    } catch (const DbError &e) {
        // Either kind can stem from a damaged source, so that is looked at first. If nothing is
        // raised there, the original error goes on unchanged.
        if (e.kind() == DbErrorKind::NotOurs || e.kind() == DbErrorKind::IoError)
            blameDamagedSource(db);
        throw;
    }
    report(progress, 85);
    // The file is whole: what was written after the first push goes to the disk during the check.
    sync.again();
    try {
        // Quick is chosen only for an SQLite copy made without snapshot readers. Otherwise the
        // pages were checked earlier.
        checkBackupFile(temp.name(), BackupExpectation{BackupAccept::AnyLayout, description},
                        pagesChecked ? FileCheck::Written : FileCheck::Quick);
    } catch (const BackupRefused &e) {
        throw checkFailed(e);
    }
    // A negative result means the background push settled nothing, so the file is pushed here.
    // Zero is success and a positive value the system's error code. This must precede the rename,
    // or the final name could point to contents not yet on the disk.
    int synced = sync.finish();
    if (synced < 0)
        synced = syncPath(temp.name(), false);
    if (const int error = synced)
        throw cannotWrite(target.filePath(), error);
    if (::rename(QFile::encodeName(temp.name()).constData(), QFile::encodeName(target.filePath()).constData()) != 0) {
        // Taken at once, since later calls may overwrite errno.
        const int error = errno;
        throw cannotWrite(target.filePath(), error);
    }
    // The file now bears its final name, so temp must no longer answer for it.
    temp.release();
    // Until the folder is pushed too, the rename (and with it the file under its name) may be lost to
    // a power cut or a medium pulled now.
    if (const int error = syncPath(target.absolutePath(), true)) {
        const QString text = QStringLiteral("バックアップファイル %1 は書き込みましたが、フォルダの内容をディスクに書き込めませんでした（%2）。\n"
                                            "このバックアップは失われているおそれがあります。もう一度バックアップしてください。")
                                 .arg(QDir::toNativeSeparators(target.filePath()), QString::fromLocal8Bit(std::strerror(error)));
        DbError e(DbErrorKind::IoError, text, QString(), error);
        e.setUserText(text);
        throw e;
    }
    report(progress, 100);
    return info;
}
