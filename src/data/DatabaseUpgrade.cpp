/*
 * Upgrades a database in up to three phases (backup, upgrade, restore) and words the result for
 * the user. Exceptions caught in a phase are not passed on: they are stored in UpgradeResult
 * beside the outcome, and the outcome alone decides the closing text and its message kind.
 * ShowUpgradeResult later replays the stored exceptions, so reporting them can wait until the work
 * has ended.
 */
#include "data/DatabaseUpgrade.h"

#include "data/BackupService.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>

bool HoldsTablesToUpgrade(Db &db)
{
    if (db.isEmptyFolder())
        return false;
    // One outdated table is enough. The existence test comes first, so no version is read for a
    // table that is missing.
    for (const TableDef &t : GetMasterTableList())
        if (db.tableExists(t.name) && NeedsUpgrade(ReadTableVersion(db, t.name)))
            return true;
    return false;
}

UpgradeResult UpgradeWithSafetyBackup(Db &db, const UpgradeProgress &progress)
{
    UpgradeResult result;
    // Both callbacks are optional, and calling an empty std::function throws, hence the tests. The
    // gauge returns to 0 for each phase.
    auto step = [&](const QString &text, const QString &counter) {
        if (progress.step)
            progress.step(text, counter);
        if (progress.gauge)
            progress.gauge(0);
    };
    const BackupProgress gauge = [&](int percent) {
        if (progress.gauge)
            progress.gauge(percent);
    };

    step(QStringLiteral("バックアップ中"), QString());
    bool made = false;
    try {
        made = MakeSafetyBackup(db, result.backupFile, gauge);
    } catch (...) {
        result.errors.push_back(std::current_exception());
    }
    // Reached by a false return as well as by an exception; after a plain false, errors stays
    // empty.
    if (!made) {
        result.outcome = UpgradeOutcome::NoBackup;
        return result;
    }

    try {
        CreateOrUpgradeDatabase(db, [&](int index, int count, const QString &description) {
            if (progress.step)
                progress.step(description, QStringLiteral("%1/%2").arg(index).arg(count));
            // Integer percent: table 3 of 47 gives 300 / 47 = 6. A count of 0 would divide by
            // zero.
            gauge(count > 0 ? index * 100 / count : 0);
        });
        // Runs only after the upgrade returned normally; after an exception the file is still
        // there for the restore.
        QFile::remove(result.backupFile);
        result.outcome = UpgradeOutcome::Upgraded;
        return result;
    } catch (...) {
        result.errors.push_back(std::current_exception());
    }

    step(QStringLiteral("バックアップ復元中"), QString());
    bool restored = false;
    try {
        restored = RestoreSafetyBackup(db, result.backupFile, gauge);
    } catch (...) {
        result.errors.push_back(std::current_exception());
    }
    result.outcome = restored ? UpgradeOutcome::Restored : UpgradeOutcome::NotRestored;
    return result;
}

QString UpgradeResultText(const UpgradeResult &result)
{
    switch (result.outcome) {
    case UpgradeOutcome::NoBackup:
        return QStringLiteral("バックアップに失敗しました。更新処理は完了していません。");
    case UpgradeOutcome::Upgraded:
        return QStringLiteral("データベースの更新処理が完了しました。");
    case UpgradeOutcome::Restored:
        return QStringLiteral("データベースの更新処理に失敗しました。");
    case UpgradeOutcome::NotRestored:
        return QStringLiteral("データベースの更新処理に失敗しました。\r\n"
                              "バックアップからの復元にも失敗しました。更新前のデータは次のバックアップファイルに残っています。\r\n")
            + QDir::toNativeSeparators(result.backupFile);
    }
    return QString();
}

MsgKind UpgradeResultKind(const UpgradeResult &result)
{
    return result.outcome == UpgradeOutcome::Upgraded ? MsgKind::Information : MsgKind::Warning;
}

void ShowUpgradeResult(const UpgradeResult &result)
{
    for (const std::exception_ptr &error : result.errors) {
        try {
            // Rethrowing makes the stored exception the current one, which ReportCurrentException,
            // taking no argument, relies on.
            std::rethrow_exception(error);
        } catch (...) {
            ReportCurrentException();
        }
    }
    ShowMessage(UpgradeResultKind(result), MsgButtons::Ok, UpgradeResultText(result));
}
