/*
 * Turns faults met during a backup or restore into exceptions whose text is shown in Japanese,
 * with paths in the platform's own form. Most functions throw by themselves; cannotWrite hands its
 * error back, so its caller has to throw it.
 */
#include "data/backup/Messages.h"

#include <QDir>
#include <QSqlError>

#include <algorithm>
#include <cstring>

namespace backup {

// `progress` may be empty. The clamp matters when a file holds more rows than it states: twice as
// many would take a restore's 5 + 90 * done / total to 185, reported as 100.
void report(const BackupProgress &progress, int percent)
{
    if (progress)
        progress(std::clamp(percent, 0, 100));
}

void refuse(BackupFault fault, const QString &fileName, const QString &detail)
{
    const QString name = QDir::toNativeSeparators(fileName);
    QString text;
    switch (fault) {
    case BackupFault::NotFound:
        text = QStringLiteral("バックアップファイルが見つかりません。\n%1").arg(name);
        break;
    case BackupFault::NotABackup:
        text = QStringLiteral("このファイルはメンサルトのバックアップファイルではありません。\n%1").arg(name);
        break;
    case BackupFault::Damaged:
        text = QStringLiteral("バックアップファイルが壊れているため使用できません。\n%1").arg(name);
        break;
    case BackupFault::OtherVersion:
        text = QStringLiteral("このバックアップファイルはデータベースのバージョンが異なるため復元できません。\n%1").arg(name);
        break;
    case BackupFault::WrongDescription:
        text = QStringLiteral("バックアップファイルの説明が一致しないため復元できません。\n%1").arg(name);
        break;
    case BackupFault::CannotStore:
        text = QStringLiteral("このバックアップファイルにはデータベースサーバに保存できないデータが含まれているため復元できません。\n%1").arg(name);
        break;
    }
    // An empty detail adds no line, so callers can pass an engine message that may be blank.
    if (!detail.isEmpty())
        text += u'\n' + detail;
    throw BackupRefused(fault, text);
}

QString versionText(TableVersion v)
{
    return QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
}

// The database's own wording is preferred; Qt's text stands in when there is none.
void raiseSql(const QSqlError &error, const Db *db)
{
    if (db)
        db->raise(error);
    throw DbError(DbErrorKind::Other, error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

void raiseDamagedSource(const Db &db, const QString &verdict)
{
    throw DatabaseDamaged(QStringLiteral("データベース %1 が壊れているため、バックアップを作成できません（バックアップファイルではなく、"
                                         "データベースの異常です）。\n%2")
                              .arg(QDir::toNativeSeparators(db.fileName()), verdict));
}

DbError cannotWrite(const QString &target, int error)
{
    // strerror answers in the local encoding, hence fromLocal8Bit; the number itself is kept in
    // the DbError too.
    return DbError(DbErrorKind::IoError, QStringLiteral("バックアップファイルを書き込めません。\n%1: %2")
                                             .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(error))),
                   QString(), error);
}

} // namespace backup
