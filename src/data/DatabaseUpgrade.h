#pragma once

#include "common/Messages.h"
#include "data/Db.h"

#include <QString>

#include <exception>
#include <functional>
#include <vector>

// The upgrade of a database of an older version to schema 2.1, protected by a safety backup: the
// backup is made first (no backup, no upgrade), deleted after a successful upgrade, and restored
// after a failed one. Used by the update dialog, and by the new-database dialog when the folder it
// is given already holds an older database of this program.

// What the progress dialog shows while it runs: a step text with its counter ("3/47"), and the
// gauge (0 to 100). Raising SilentAbort from either cancels like a failure.
struct UpgradeProgress {
    std::function<void(const QString &step, const QString &counter)> step;
    std::function<void(int percent)> gauge;
};

enum class UpgradeOutcome {
    NoBackup,    // the safety backup could not be made: nothing was changed
    Upgraded,    // the database is at 2.1; the safety backup is deleted
    Restored,    // the upgrade failed and the database is back as it was; the backup is kept
    NotRestored, // the upgrade failed and so did the restore: the backup file is all there is
};

struct UpgradeResult {
    UpgradeOutcome outcome = UpgradeOutcome::NoBackup;
    QString backupFile;
    // The failures met on the way, in order, for ReportDbError once the progress dialog is gone.
    std::vector<std::exception_ptr> errors;
};

// True when CreateOrUpgradeDatabase would rebuild a table that holds data: a table of the master
// list (or an old one) exists with a version below 2.1.
bool HoldsTablesToUpgrade(Db &db);

UpgradeResult UpgradeWithSafetyBackup(Db &db, const UpgradeProgress &progress = {});

// The closing message of an upgrade: "バックアップに失敗しました。更新処理は完了していません。",
// "データベースの更新処理が完了しました。" or "データベースの更新処理に失敗しました。", the last one naming
// the kept backup file when even the restore failed.
QString UpgradeResultText(const UpgradeResult &result);
MsgKind UpgradeResultKind(const UpgradeResult &result);
// Reports the failures, then shows the closing message.
void ShowUpgradeResult(const UpgradeResult &result);
