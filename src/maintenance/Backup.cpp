/*
 * Runs the work behind the backup and restore dialogs: it reads and stores the choices in the
 * settings, settles file names and drives the backup service. A backup goes through folder checks,
 * the write and, for dated names, pruning of older files; a restore only settles the name and
 * passes it on. Failures leave as DbError with a text for the user, and nothing is kept between
 * calls.
 */
#include "maintenance/Backup.h"

#include "common/IniFile.h"
#include "data/BackupService.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kBackup = QStringLiteral("Backup");

} // namespace

QStringList BackupNameModeTexts()
{
    return {QStringLiteral("DB(フォルダ)+日時でバックアップ"), QStringLiteral("最後のバックアップに上書き"),
            QStringLiteral("参照or手入力")};
}

quint16 BackupKeepCount(const IniFile &ini)
{
    // The accepted range includes 0, so 0 comes through the read and is turned into the default
    // afterwards. The upper bound of 65535 is what makes the cast to quint16 lossless.
    const int keep = ini.readInteger(kBackup, QStringLiteral("BackupFileSize"), DefaultBackupKeepCount, 0, 65535);
    return quint16(keep == 0 ? DefaultBackupKeepCount : keep);
}

int BackupNameIndex(const IniFile &ini)
{
    return ini.readInteger(kBackup, QStringLiteral("NameIndex"), NameByDate, NameByDate, BrowseOrType);
}

QString LastBackupName(const IniFile &ini)
{
    return ini.readString(kBackup, QStringLiteral("LastName"));
}

QString LastBackupFolder(const IniFile &ini)
{
    const QString last = LastBackupName(ini).trimmed();
    return last.isEmpty() ? QString() : QFileInfo(last).absolutePath();
}

void StoreBackupChoice(IniFile &ini, int mode, const QString &fileName)
{
    ini.writeInteger(kBackup, QStringLiteral("NameIndex"), mode);
    ini.writeString(kBackup, QStringLiteral("LastName"), fileName);
}

QString WithBackupExtension(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Both separators count, so a dot in a folder name is not taken for an extension: in
    // "C:\a.b\file" the slash is at 6 and the dot at 4, giving "C:\a.b\file.bkp". Without a slash
    // the value is -1, so "a.txt" has its dot at 1, past 0, and becomes "a.bkp".
    const qsizetype slash = std::max(trimmed.lastIndexOf(u'/'), trimmed.lastIndexOf(u'\\'));
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    // A dot that starts the file name (".bkp", ".hidden") is no extension.
    const bool hasExtension = dot > slash + 1;
    return (hasExtension ? trimmed.left(dot) : trimmed) + QStringLiteral(".bkp");
}

QString BackupLocationText(const TSessionSettings &s)
{
    if (s.SessionType == 1)
        return QStringLiteral("\\\\Remote\\") + s.RemoteDatabase;
    return s.LocalDatabase;
}

BackupRunResult RunBackup(Db &db, const QString &fileName, int mode, quint16 keep, const BackupProgress &progress)
{
    if (fileName.trimmed().isEmpty())
        throw DbError(DbErrorKind::Other, QStringLiteral("バックアップファイル名を入力して下さい。"));
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    // mkpath also creates missing parent folders. This runs before the write, so a folder problem
    // is reported by name.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw DbError(DbErrorKind::Other, QStringLiteral("バックアップ先のフォルダを作成できません: %1").arg(QDir::toNativeSeparators(folder)));
    if (!QFileInfo(folder).isWritable())
        throw DbError(DbErrorKind::Other, QStringLiteral("バックアップ先のフォルダに書き込めません: %1").arg(QDir::toNativeSeparators(folder)));
    BackupRunResult result;
    try {
        result.info = WriteBackupFile(db, target.absoluteFilePath(), QString::fromUtf16(ManualBackupDescription),
                                      GetRequiredTables(), progress);
    } catch (const DbError &e) {
        // The general text of a refused or impossible file would not say where: name the folder.
        if ((e.kind() != DbErrorKind::NoRights && e.kind() != DbErrorKind::NoData) || db.isEmptyFolder())
            throw;
        throw DbError(DbErrorKind::Other,
                      QStringLiteral("バックアップ先のフォルダに書き込めません: %1\n%2").arg(QDir::toNativeSeparators(folder), e.message()),
                      e.nativeCode());
    }
    // Both ways out of the catch block throw, so older files are pruned only after WriteBackupFile
    // has returned.
    if (mode == NameByDate)
        result.pruned = PruneBackupFiles(folder, keep, result.info.sourceDatabase, target.absoluteFilePath());
    return result;
}

QString RestoreFileName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return QString();
    // An existing file wins as typed, whatever its extension. Otherwise "old.dat" is looked for as
    // "old.bkp".
    if (QFileInfo::exists(name))
        return name;
    return WithBackupExtension(name);
}

BackupInfo RunRestore(Db &db, const QString &fileName, const BackupProgress &progress)
{
    const QString name = RestoreFileName(fileName);
    if (name.isEmpty())
        throw DbError(DbErrorKind::Other, QStringLiteral("復元用バックアップファイルを指定して下さい。"));
    return RestoreBackup(db, name, BackupExpectation{}, progress);
}
