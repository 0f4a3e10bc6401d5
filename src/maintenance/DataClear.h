#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class Db;

// The data clear: old slips are folded into opening balances and carry-forward stock, then deleted.
//
// The survey counts, per slip kind, the slips up to the clearing date and the business still
// unsettled among them; only a survey that finds nothing unsettled lets the clear run. The clear
// moves no yen and no gram: each partner's FirstClaim becomes its balance at the date by the
// ledger rule (PartnerBalances), each food's stock at the date becomes one carry-forward row of
// the stock journal, what a later total-average valuation still needs of the received purchases
// after the stock-take that stays is kept per food (KeepClearedReceivedPurchases), and everything
// dated up to the date but that stock-take goes, all in one transaction under the
// write lock of the tables it changes. A failure, a cancel or a killed process leaves every table
// as it was.

// One row of the survey grid.
struct DataClearRange {
    QString label;                     // "売上伝票" ...
    qint64 count = 0;                  // rows up to the date
    QDate first;                       // first and last date up to the date (invalid without rows)
    QDate last;
    std::optional<qint64> unsettled;   // none for the kinds without a settlement ("---")
    QString periodText() const;        // "yyyy/MM/dd～yyyy/MM/dd", empty without rows
    QString unsettledText() const;     // the count, or "---"
};

struct DataClearSurveyResult {
    QList<DataClearRange> rows; // the nine kinds in grid order
    qint64 unsettled() const;
    bool settled() const { return unsettled() == 0; }
};

// The last day of the month of a picked date: the date the survey, the clear and DelDate use.
QDate ClearUpToOf(const QDate &picked);
// "2024年3月31日までの伝票を削除します。"
QString ClearUpToLabel(const QDate &clearUpTo);

// The nine ranges and six unsettled counts in one read snapshot. Raises DbError.
DataClearSurveyResult SurveyDataClear(Db &db, const QDate &clearUpTo);

// A clear that may not run: the message says why; nothing was changed.
class DataClearRefused : public std::runtime_error {
public:
    explicit DataClearRefused(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The messages of the clear.
namespace DataClearText {
inline constexpr char16_t MonthNotEnded[] = u"削除年月の月がまだ終わっていません。前月以前の削除年月を指定してください。";
inline constexpr char16_t AlreadyCleared[] = u"指定日までのデータは既に整理(削除)済みです。";
inline constexpr char16_t Unsettled[] = u"削除指定日までの取引を完了する必要があります。\n未完了伝票が含まれる場合は削除できません。";
inline constexpr char16_t Cancelled[] = u"データ整理を中止しました。";
} // namespace DataClearText

// The step texts of the clear, "得意先掛残高" (1/14) to "削除指定日の記録" (14/14).
QStringList DataClearSteps();

// Called before each step (1..14) with its text; returns true to cancel the clear (it then raises
// DataClearRefused with DataClearText::Cancelled and changes nothing). May itself raise.
using DataClearStepHook = std::function<bool(int step, const QString &text)>;

// Refuses (DataClearRefused) a date whose month has not yet ended on `today`, and a date not later
// than the stored DelDate. Raises DbError when the database cannot be read.
void CheckDataClearDate(Db &db, const QDate &clearUpTo, const QDate &today);

// The clear in one transaction: the date checks, the survey again (anything unsettled refuses),
// balances, carry-forward, the deletes by date and DelDate. Every partner row whose FirstClaim
// changes is stamped with `now`. Waits up to lockTimeoutMs for other seats' saves under way.
// Raises DataClearRefused or DbError (RelatedBusy when the tables were not had in time); nothing is
// changed then.
void ClearSlipsUpTo(Db &db, const QDate &clearUpTo, const QDate &today, const DataClearStepHook &step = {},
                    const QDateTime &now = QDateTime::currentDateTime(), int lockTimeoutMs = 10000);

// The whole run as the window does it: the date checks, the safety backup (kept after success;
// its name goes to backupFile), then ClearSlipsUpTo. Raises as ClearSlipsUpTo does, and DbError when
// the safety backup fails.
void RunDataClear(Db &db, const QDate &clearUpTo, const QDate &today, QString &backupFile,
                  const DataClearStepHook &step = {}, const QDateTime &now = QDateTime::currentDateTime(),
                  int lockTimeoutMs = 10000);
