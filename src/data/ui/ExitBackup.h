#pragma once

#include <functional>

class Tdm;
class TfmProgBarDlg;

// What the main window does at exit with a local database, by [Option] BackupType: nothing, the
// backup dialog (showBackupDialog, which answers false when there is no backup window: then the
// silent backup stands in), or the silent backup with the progress dialog "バックアップ中".
// A failed silent backup raises (nothing is pruned then); the main window reports it and stays open.
// A damaged database asks whether to close without a backup; No raises SilentAbort (nothing more
// is shown, the window stays open).
void RunExitBackup(Tdm &dm, TfmProgBarDlg *progress, const std::function<bool()> &showBackupDialog);
