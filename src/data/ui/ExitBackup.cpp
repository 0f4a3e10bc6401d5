#include "data/ui/ExitBackup.h"

#include "common/ui/ProgBarDlg.h"
#include "data/BackupService.h"
#include "data/DataModule.h"
#include "common/Errors.h"

void RunExitBackup(Tdm &dm, TfmProgBarDlg *progress, const std::function<bool()> &showBackupDialog)
{
    // Nothing attached, or a folder without a database: nothing to back up, and no window for it.
    if (!dm.db() || dm.db()->isEmptyFolder())
        return;
    switch (ExitBackupFor(dm.ini(), dm.sessionSettings)) {
    case ExitBackupKind::None:
        return;
    case ExitBackupKind::ShowDialog:
        // Without a backup window the choice still makes its backup, without asking.
        if (showBackupDialog && showBackupDialog())
            return;
        break;
    case ExitBackupKind::Silent:
        break;
    }
    ProgressDialogScope scope(progress, QStringLiteral("バックアップ中"));
    TfmProgBarDlg *dialog = scope.dialog();
    const bool mayClose = RunSilentExitBackup(*dm.db(), dm.ini(), dm.sessionSettings, [dialog](int percent) {
        if (dialog)
            dialog->QueryProgress(percent);
    });
    if (!mayClose)
        throw SilentAbort(); // the user keeps the program open
}
