#pragma once

#include <QString>
#include <QStringList>

// The log file of the cost-ledger update, rewritten by every run: "原価台帳更新ログ.log" in the
// user's documents folder, in code page 932 with CR LF line ends.
inline constexpr char16_t CostLedgerLogName[] = u"原価台帳更新ログ.log";

// The log file in a folder.
QString CostLedgerLogPath(const QString &folder);
// Writes the lines as the whole file (each line followed by CR LF), making the folder when it is
// missing. Raises std::runtime_error with the reason when the file cannot be written.
void SaveCostLedgerLog(const QStringList &lines, const QString &folder);
// The text of the log file. Raises std::runtime_error naming the file when it cannot be read (no
// run has written it yet).
QString LoadCostLedgerLog(const QString &folder);
