#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <stdexcept>

class Db;

// The rebuild of the stock journal `Stockfoods` from the slips, for a store that turned stock
// keeping on after slips were entered: purchase (kind "2"), sales (kind "3", the goods unfolded
// through their recipes), in/out (kind "4") and stock-take rows (kind "5") are written anew for
// every slip, the carry-forward rows (kind "1") stay as they are, and `FoundInfo.HistDate` becomes
// today. With stock keeping off the journal is emptied instead.
//
// Purchase and sales rows are the slip saves' own (PurchaseMovesOf, SalesMovesOf over one recipe
// graph), so they are what a save with stock keeping on writes. In/out and stock-take rows follow
// the rebuild's own rules: contents x quantity rounded up at four decimals (RoundUpTo, as the
// savers round up), a row for every in/out line, and for every stock-take line with a difference —
// so a difference too small for the stock-take save (which cuts it toward zero) still gives 0.0001.
//
// The whole rebuild is one transaction, with every slip table held against other seats' saves: a
// failure, a cancel or a process that dies leaves the journal and HistDate as they were. A slip
// that another seat saves meanwhile waits for the rebuild and then writes its own rows. Before
// anything changes the journal is backed up into a file, which is kept.

namespace JournalRebuildText {
inline constexpr char16_t Caption[] = u"入出庫履歴";
inline constexpr char16_t Heading[] = u"入出庫履歴再処理";
inline constexpr char16_t BackupDescription[] = u"入出庫履歴";
inline constexpr char16_t BackupFile[] = u"stockfoods.bkp";
inline constexpr char16_t NoRight[] = u"この操作を実行する権限がありません。";
inline constexpr char16_t StockOff[] = u"在庫管理をしない設定になっています。\nすべての入出庫履歴を削除します。よろしいですか？";
inline constexpr char16_t AlreadyDone[] = u" に入出庫履歴更新済みです。再実行しますか？";
inline constexpr char16_t BackupFailed[] = u"入出庫履歴 バックアップに失敗し処理を中断しました。";
inline constexpr char16_t Rebuilt[] = u"入出庫履歴（階層展開）の再処理を完了しました。";
inline constexpr char16_t RebuildFailed[] = u"入出庫履歴（階層展開）の再処理に失敗しました。";
inline constexpr char16_t Cancelled[] = u"処理を中止しました。";
inline constexpr char16_t Cleared[] = u"入出庫履歴をすべて削除し在庫ゼロにしました。";
inline constexpr char16_t ClearFailed[] = u"入出庫履歴の削除に失敗しました。";
// Step texts of the progress dialog.
inline constexpr char16_t StepBackup[] = u"バックアップ作成中";
inline constexpr char16_t StepDelete[] = u"既存データ削除中";
inline constexpr char16_t StepCarry[] = u"繰越";
inline constexpr char16_t StepSales[] = u"売上伝票";
inline constexpr char16_t StepPurchase[] = u"仕入伝票";
inline constexpr char16_t StepInOut[] = u"入出庫伝票";
inline constexpr char16_t StepTake[] = u"棚卸伝票";
} // namespace JournalRebuildText

// What the run shows while it works, and how it is cancelled. Every member may be empty.
struct JournalRebuildHooks {
    std::function<void(const QString &text)> step;     // the step text
    std::function<void(int done, int total)> progress; // lines done of the sales phase (0 of 0 outside it)
    std::function<void(bool on)> salesPhase;           // the cancel button shows while it is on
    std::function<bool()> aborted;                     // polled during the sales phase: true cancels
    std::function<void()> finished;                    // the work is over, before the closing message
};

// The user cancelled the rebuild; nothing was changed.
class JournalRebuildCancelled : public std::runtime_error {
public:
    JournalRebuildCancelled() : std::runtime_error("cancelled") {}
};

// Rebuilds the journal as above in one transaction, holding the slip tables for the whole run
// (waiting up to lockTimeoutMs for saves under way). Raises DbError, RecipeCycleError or
// JournalRebuildCancelled; nothing is changed then.
void RebuildStockJournal(Db &db, const QDate &today, const JournalRebuildHooks &hooks = {}, int lockTimeoutMs = 10000);

// Empties the journal, carry-forward rows too, in one transaction; HistDate stays. Raises DbError.
void ClearStockJournal(Db &db, int lockTimeoutMs = 10000);

// Where the journal's backup goes: "stockfoods.bkp" in a SQLite database's folder; for a server
// database "<database>_stockfoods.bkp" in this user's folder of safety backups.
QString JournalBackupFileName(Db &db);

// The questions before a run (Yes/No, warning): with stock keeping off whether to empty the journal;
// when HistDate is set, whether to run again. False when the user says No.
bool AskJournalRebuild(Db &db);

enum class JournalRunResult { BackupFailed, Rebuilt, Failed, Cancelled, Cleared, ClearFailed };

// The whole run after the questions: the backup of the journal into JournalBackupFileName, then the
// rebuild (stock keeping on) or the clear (off), and the closing message. Database errors are shown
// through ReportDbError first.
JournalRunResult RunJournalRebuild(Db &db, const QDate &today, const JournalRebuildHooks &hooks = {},
                                   int lockTimeoutMs = 10000);
