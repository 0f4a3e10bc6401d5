#include "data/ui/ExitBackup.h"

#include "common/ui/ProgBarDlg.h"
#include "data/BackupService.h"
#include "data/DataModule.h"
#include "common/Errors.h"

void RunExitBackup(Tdm &dm, TfmProgBarDlg *progress, const std::function<bool()> &showBackupDialog)
{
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
    if (!dm.db() || dm.db()->isEmptyFolder())
        return;
    ProgressDialogScope scope(progress, QStringLiteral("バックアップ中"));
    TfmProgBarDlg *dialog = scope.dialog();
    const bool mayClose = RunSilentExitBackup(*dm.db(), dm.ini(), dm.sessionSettings, [dialog](int percent) {
        if (dialog)
            dialog->QueryProgress(percent);
    });
    if (!mayClose)
        throw SilentAbort(); // the user keeps the program open
}
