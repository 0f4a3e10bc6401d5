#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Db;

// The sales forecasts: portions expected per menu item and day (table `Predicti`, one row per day
// and item with a forecast above 0), edited on one seat at a time under the lock row "Predicti" of
// `Cardtbl`.

// A sellable menu item of the forecast grid: a cost sheet with GoodsFlg set, a goods number and a
// class of `ClsMenu`.
struct ForecastGoods {
    QString BunruiNo;
    QString BunruiName;
    int CostNo = 0;
    int GoodsNo = 0;
    QString CostName;
    Currency Price;
    bool operator==(const ForecastGoods &) const = default;
};
// Every such item, by class and goods number. Raises DbError.
QList<ForecastGoods> LoadForecastGoods(Db &db);

// One forecast cell: a day and a menu item.
struct ForecastKey {
    QDate date;
    int costNo = 0;
    bool operator==(const ForecastKey &) const = default;
};
inline size_t qHash(const ForecastKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.date.toJulianDay(), key.costNo);
}

// The stored forecasts of the days from..to (both included). Raises DbError.
QHash<ForecastKey, double> LoadForecasts(Db &db, const QDate &from, const QDate &to);

// The forecast a cell's text gives: its number when above 0; nothing (the day's forecast is
// deleted) for 0, a negative number, an empty text or one that is no number.
std::optional<double> ForecastOfText(const QString &text);

// The texts a pasted column writes into `rows` goods rows from the first: per line its whole
// number, "0" for a line that is none (which deletes that forecast). Lines beyond the last row
// belong to no item and are left out; a final line break ends the last line.
QStringList PastedColumnTexts(const QString &clipboard, int rows);

// The portions sold per menu item (CostNo) on a day, from the goods lines of the sales slips of
// that date (tax lines left out). Raises DbError.
QHash<int, double> SalesCountsOn(Db &db, const QDate &date);

// The forecasts changed on this seat, kept in memory until they are saved together or dropped.
// From the first change until then the seat holds the lock "Predicti", so that one seat at a time
// edits forecasts; a crashed seat leaves no lock behind. The lock row's stamp (`LastTime`) tells
// when another seat last saved: a save made after this seat read the forecasts refuses the lock,
// and the caller reads them again.
class ForecastEdits {
public:
    explicit ForecastEdits(Db &db);
    ~ForecastEdits();
    ForecastEdits(const ForecastEdits &) = delete;
    ForecastEdits &operator=(const ForecastEdits &) = delete;

    // Notes the lock row's stamp as the forecasts are read. Raises DbError.
    void noteRead();

    enum class LockResult {
        Taken,   // held now (or already)
        Busy,    // another seat holds it: "別のユーザーがこのページを編集中です。"
        Changed, // another seat saved since the forecasts were read: "別のユーザーによって修正あるいは
                 // 削除されました。  表示データを更新します。"; the caller reads them again
        NoRow,   // the lock row is missing: nothing shown
    };
    // Takes the lock; shows the message of a refusal. Raises DbError.
    LockResult lock();
    bool locked() const { return m_locked; }

    // Notes the forecast of a cell (nothing deletes it). Needs the lock.
    void set(const ForecastKey &key, int goodsNo, std::optional<double> value);
    bool hasPending() const { return !m_pending.isEmpty(); }
    int pendingCount() const { return int(m_pending.size()); }
    // The forecast to show for a cell whose stored forecast is `stored`.
    std::optional<double> shown(const ForecastKey &key, std::optional<double> stored) const;

    // Writes every pending change and stamps the lock row in one transaction, then releases the
    // lock. On failure nothing is stored, every change stays pending and the lock stays held.
    // Raises DbError.
    void save();
    // Drops the pending changes and releases the lock.
    void cancel();

private:
    struct Change {
        int goodsNo = 0;
        std::optional<double> value;
    };
    void release();

    Db &m_db;
    QHash<ForecastKey, Change> m_pending;
    QDateTime m_seenStamp;
    bool m_seenRead = false;
    bool m_locked = false;
};

// The name of the forecasts' lock row in `Cardtbl` and of their lock.
inline constexpr char16_t ForecastLockRow[] = u"Predicti";
