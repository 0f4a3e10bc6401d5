/*
 * Chooses where backups go and what they are called, then leaves reading, writing and restoring to
 * the functions of data/BackupFile.h. An ordinary backup gets a time-stamped name under the root
 * folder, and older ones of the same database are thinned out after a silent backup. A safety
 * backup gets a fixed name built from the database's location and schema version, and restoring
 * one derives the expected description from that version again. No state is kept here between
 * calls: settings come from the ini file and the session, and a file's origin is read from the
 * file itself.
 */
#include "data/BackupService.h"

#include "common/AppPaths.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/Messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A name usable as one component of a path.
QString fileWord(QString word)
{
    for (QChar &c : word)
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    return word;
}

QString lastComponent(QString path)
{
    // Trailing separators go first, otherwise "data/Shop/" would give an empty word instead of
    // "Shop".
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

// The identity of the database a backup file was made of; empty for anything else.
QString backupOf(const QString &fileName)
{
    // An unreadable file counts as belonging to no database, so one bad file in the folder does
    // not stop the pruning.
    try {
        return ReadBackupFileInfo(fileName).sourceDatabase;
    } catch (const std::exception &) {
        return QString();
    }
}

// Ten hex digits of a hash of the location, which tell apart databases whose last path component
// is the same. The input must keep its exact form: a changed spelling gives another key and so
// another safety backup name.
QString shortKey(const QString &location)
{
    return QString::fromLatin1(QCryptographicHash::hash(location.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
}

} // namespace

QString BackupDatabaseWord(const TSessionSettings &s)
{
    if (s.SessionType == 1)
        return fileWord(s.RemoteDatabase.trimmed());
    return fileWord(lastComponent(s.LocalDatabase.trimmed()));
}

QString GetBackupFileName(int mode, const IniFile &ini, const TSessionSettings &s, const QDateTime &now)
{
    // Mode 1 gives the name remembered in the ini file, empty when there is none; mode 0 builds a
    // new one; other modes give an empty string.
    if (mode == 1)
        return ini.readString(QStringLiteral("Backup"), QStringLiteral("LastName"));
    if (mode != 0)
        return QString();
    // The database word serves as folder and as file prefix: root/Shop/Shop_20240131_090500.bkp.
    // When the word is empty, cleanPath drops the trailing slash and the root's own last component
    // becomes the prefix.
    const QString folder = QDir::cleanPath(BackupRootDirectory(ini) + u'/' + BackupDatabaseWord(s));
    const QString stem = folder + u'/' + lastComponent(folder) + u'_' + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name = stem + QStringLiteral(".bkp");
    // A second backup within the same second becomes "_2", then "_3", because WriteBackupFile
    // would replace a file of the same name.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("_%1.bkp").arg(n);
    return name;
}

QStringList PruneBackupFiles(const QString &dir, quint16 keep, const QString &databaseId, const QString &keepFile)
{
    QStringList deleted;
    // backupOf answers with an empty string for files it cannot read, so an empty id would match
    // those and delete them.
    if (dir.trimmed().isEmpty() || databaseId.isEmpty())
        return deleted;
    QDir folder(dir);
    folder.setNameFilters({QStringLiteral("*.bkp")});
    folder.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QFileInfoList files;
    // Ownership is decided by the identity stored inside each file, so backups of other databases
    // in this folder are neither counted nor deleted.
    for (const QFileInfo &fi : folder.entryInfoList())
        if (fi.isFile() && fi.fileName().endsWith(QStringLiteral(".bkp"), Qt::CaseInsensitive)
            && backupOf(fi.absoluteFilePath()) == databaseId)
            files << fi;
    if (files.size() <= keep)
        return deleted;
    // Oldest first: by the exact last-write time, then by path.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta < tb : a.absoluteFilePath() < b.absoluteFilePath();
    });
    const QString protectedFile = keepFile.isEmpty() ? QString() : QFileInfo(keepFile).absoluteFilePath();
    qsizetype excess = files.size() - keep;
    for (const QFileInfo &fi : files) {
        if (excess <= 0)
            break;
        // The protected file is skipped without lowering the excess. With five files, keep 3 and
        // the oldest protected, the second and third oldest go.
        if (fi.absoluteFilePath() == protectedFile)
            continue;
        if (QFile::remove(fi.absoluteFilePath()))
            deleted << fi.absoluteFilePath();
        // Counted even when the removal failed, so that a file which cannot be deleted does not
        // cost a newer backup its place.
        --excess;
    }
    return deleted;
}

// Returns false, with both outputs untouched, when there is no version or its major number is
// neither 1 nor 2. The names carry no time, so a later safety backup with the same prefix and
// version replaces the earlier one.
bool GetSafetyBackupName(const std::optional<TableVersion> &version, const QString &prefix, QString &fileName,
                         QString &description)
{
    if (!version || (version->major != 1 && version->major != 2))
        return false;
    static const TableVersion known[] = {{1, 0}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {2, 0}, {2, 1}};
    for (const TableVersion &k : known) {
        if (k == *version) {
            // Version 1.5 gives 1 * 100 + 5 * 10 = 150, and 2.1 gives 210.
            const QString number = QString::number(k.major * 100 + k.minor * 10);
            fileName = prefix + QStringLiteral("mensalto%1_fullbackup.bkp").arg(number);
            description = QStringLiteral("メンサルト　mensalto%1-fullBackup　復元用").arg(number);
            return true;
        }
    }
    // An unlisted version such as 1.3 still gets a backup, but all such versions share this one
    // name per prefix.
    fileName = prefix + QStringLiteral("不正backup.bkp");
    description = QStringLiteral("メンサルト　Ver ??? -fullBackup　復元用");
    return true;
}

QString SafetyBackupDirName()
{
    return QFileInfo(GetIniFileName()).absolutePath() + QStringLiteral("/SafetyBackup");
}

QString SafetyBackupDir()
{
    const QString dir = SafetyBackupDirName();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString SafetyBackupPrefix(Db &db)
{
    // The canonical path resolves symbolic links, so two routes to one folder give one prefix; it
    // is empty for a folder that does not exist, hence the fallback. The host is lowered because
    // host names ignore case, while the database name keeps its case.
    QString word, location;
    if (db.isSqlite()) {
        const QFileInfo folder(db.folder());
        location = folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath() : folder.canonicalFilePath();
        word = lastComponent(location);
    } else {
        const PgConnectParams &p = db.pgParams();
        word = p.database;
        location = QStringLiteral("postgresql://%1:%2/%3").arg(p.hostOrAddress().toLower()).arg(p.port).arg(p.database);
    }
    return fileWord(word) + u'_' + shortKey(location) + u'_';
}

bool MakeSafetyBackup(Db &db, QString &fileName, const BackupProgress &progress)
{
    QString name, description;
    if (!GetSafetyBackupName(ReadTableVersion(db, QStringLiteral("FoundInfo")), SafetyBackupDir() + u'/' + SafetyBackupPrefix(db),
                             name, description))
        return false;
    // Set before the writing starts, so the caller has the name even when WriteBackupFile raises.
    fileName = name;
    WriteBackupFile(db, name, description, db.tableNames(), progress);
    return true;
}

bool RestoreSafetyBackup(Db &db, const QString &fileName, const BackupProgress &progress)
{
    if (fileName.trimmed().isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    const BackupInfo info = ReadBackupFileInfo(fileName);
    QString name, description;
    // A safety backup carries the description of its own version; anything else is refused.
    if (!GetSafetyBackupName(info.schemaVersion, QString(), name, description))
        description = QStringLiteral("?");
    // An empty description would switch the comparison off, which is why an unsupported version is
    // given "?" instead. A refusal is raised, whereas a missing file returned false above.
    RestoreBackup(db, fileName, BackupExpectation{BackupAccept::AnyLayout, description}, progress);
    return true;
}

bool ReadBackupInfo(const QString &fileName, QString &description, quint16 &info, QStringList &tables)
{
    if (fileName.trimmed().isEmpty())
        return false;
    // The outputs are assigned after the read has succeeded, so they keep their old values when
    // false is returned.
    try {
        const BackupInfo read = ReadBackupFileInfo(fileName);
        description = read.description;
        info = quint16(read.formatVersion);
        tables.clear();
        tables << read.tables;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool RestoreBackupFile(Db &db, const QString &fileName, const BackupProgress &progress)
{
    if (fileName.trimmed().isEmpty())
        return false;
    // The default expectation accepts the current schema alone, with any description.
    RestoreBackup(db, fileName, BackupExpectation{}, progress);
    return true;
}

ExitBackupKind ExitBackupFor(const IniFile &ini, const TSessionSettings &s)
{
    if (s.SessionType != 0)
        return ExitBackupKind::None;
    switch (ini.readInteger(QStringLiteral("Option"), QStringLiteral("BackupType"), 0)) {
    case 1: return ExitBackupKind::ShowDialog;
    case 2: return ExitBackupKind::Silent;
    default: return ExitBackupKind::None;
    }
}

QString RunSilentBackup(Db &db, const IniFile &ini, const TSessionSettings &s, const BackupProgress &progress)
{
    const int keep = MaxBackupCountOf(ini);
    QString name = GetBackupFileName(0, ini, s);
    if (!name.contains(u'/'))
        name = GetMyDocumentsDir() + u'/' + name;
    const BackupInfo written = WriteBackupFile(db, name, QString::fromUtf16(ExitBackupDescription), GetRequiredTables(), progress);
    // Reached once the new backup is complete, so a failed one costs no older file. Passing the
    // new name protects it even if the clock was set back and it sorts as the oldest.
    PruneBackupFiles(QFileInfo(name).absolutePath(), quint16(keep), written.sourceDatabase, name);
    return name;
}

bool RunSilentExitBackup(Db &db, const IniFile &ini, const TSessionSettings &s, const BackupProgress &progress)
{
    // The result tells whether the exit may go on: true after a backup, or when the user agrees to
    // leave without one because the database is damaged. Other errors pass to the caller.
    try {
        RunSilentBackup(db, ini, s, progress);
        return true;
    } catch (const DatabaseDamaged &e) {
        return ShowMessage(MsgKind::Warning, MsgButtons::YesNo,
                           e.message() + QStringLiteral("\n\nバックアップを作成せずに終了しますか？"))
            == MsgAnswer::Yes;
    }
}
