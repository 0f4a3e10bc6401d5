/*
 * Reads the goods, stored forecasts and sales counts that forecasting works from, and carries one
 * seat's edits from typed text to the Predicti table. Edits gather in memory, keyed by day and
 * cost number, and overlay the stored values until save() writes them in one transaction or
 * cancel() drops them. A named lock keeps other seats out meanwhile, and a stamp noted at reading
 * time shows whether someone saved in between. Callers take lock() before editing, since save()
 * does not check that it is held.
 */
#include "analysis/ForecastStore.h"

#include "common/Messages.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/LockService.h"
#include "ledger/IssuedClosings.h"
#include "ledger/TradeRows.h"

#include <algorithm>
#include <cmath>

namespace {

const QString LockRow = QString::fromUtf16(ForecastLockRow);
const QString LockName = QStringLiteral("Cardtbl/") + LockRow;

} // namespace

QList<ForecastGoods> LoadForecastGoods(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT C.BunruiNo, M.BunruiName, C.CostNo, C.GoodsNo, C.CostName, C.Price "
                                 "FROM CostMast C JOIN ClsMenu M ON C.BunruiNo = M.BunruiNo "
                                 "WHERE COALESCE(C.GoodsFlg, 0) <> 0 AND C.GoodsNo IS NOT NULL "
                                 "ORDER BY C.BunruiNo COLLATE ja, C.GoodsNo, C.CostNo"));
    q.exec();
    QList<ForecastGoods> goods;
    while (q.next())
        goods << ForecastGoods{q.text(0), q.text(1), q.integer(2), q.integer(3), q.text(4), q.money(5)};
    return goods;
}

// Both end dates are included. A day without a row is absent from the result, not present as 0.
QHash<ForecastKey, double> LoadForecasts(Db &db, const QDate &from, const QDate &to)
{
    DbQuery q(db, QStringLiteral("SELECT Date, CostNo, Number FROM Predicti WHERE Date >= ? AND Date <= ?"));
    q.bind(0, from).bind(1, to).exec();
    QHash<ForecastKey, double> out;
    while (q.next())
        out.insert(ForecastKey{q.date(0), q.integer(1)}, q.real(2));
    return out;
}

// Zero, negative and unreadable text all give nullopt, which as a pending value makes save()
// delete the row.
std::optional<double> ForecastOfText(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

// Text that is not a whole number becomes "0" so later rows keep their position:
// "12\r\nabc\r\n7.5\r\n" gives 12, 0, 0.
QStringList PastedColumnTexts(const QString &clipboard, int rows)
{
    QString text = clipboard;
    // Pairs go first; otherwise each "\r\n" would turn into two line breaks and add an empty row.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty() && text.endsWith(u'\n'))
        lines.removeLast();
    QStringList out;
    for (qsizetype i = 0; i < lines.size() && i < rows; ++i) {
        bool ok = false;
        const qlonglong v = lines[i].trimmed().toLongLong(&ok);
        out << (ok ? QString::number(v) : QStringLiteral("0"));
    }
    return out;
}

QHash<int, double> SalesCountsOn(Db &db, const QDate &date)
{
    DbQuery q(db, QStringLiteral("SELECT D.CostNo, SUM(D.Number) FROM SaleDetl D JOIN SaleMast S ON D.ID = S.ID "
                                 "WHERE S.SalesDate = ? AND D.ItemNo <= ? AND D.CostNo IS NOT NULL "
                                 "GROUP BY D.CostNo"));
    q.bind(0, date).bind(1, TradeLineCode::LastItemLine).exec();
    QHash<int, double> out;
    while (q.next())
        out.insert(q.integer(0), q.real(1));
    return out;
}

ForecastEdits::ForecastEdits(Db &db) : m_db(db) {}

ForecastEdits::~ForecastEdits()
{
    try {
        release();
    } catch (...) {
        // The connection is gone, and its lock with it.
    }
}

void ForecastEdits::noteRead()
{
    m_seenStamp = ReadLockStamp(m_db, LockRow);
    m_seenRead = true;
}

ForecastEdits::LockResult ForecastEdits::lock()
{
    if (m_locked)
        return LockResult::Taken;
    if (!HasLockRow(m_db, LockRow))
        return LockResult::NoRow;
    if (!m_db.locks().tryLock(LockName)) {
        ShowWarning(QStringLiteral("別のユーザーがこのページを編集中です。"));
        return LockResult::Busy;
    }
    m_locked = true;
    // Compared only once the lock is held, so another seat's save under the same lock cannot slip
    // in after the check. Without an earlier noteRead() there is nothing to compare.
    if (m_seenRead && ReadLockStamp(m_db, LockRow) != m_seenStamp) {
        release();
        ShowWarning(QStringLiteral("別のユーザーによって修正あるいは削除されました。  表示データを更新します。"));
        return LockResult::Changed;
    }
    return LockResult::Taken;
}

void ForecastEdits::set(const ForecastKey &key, int goodsNo, std::optional<double> value)
{
    m_pending.insert(key, Change{goodsNo, value});
}

// A pending nullopt hides the stored value, so a cleared cell shows empty before it is saved.
std::optional<double> ForecastEdits::shown(const ForecastKey &key, std::optional<double> stored) const
{
    const auto it = m_pending.constFind(key);
    return it == m_pending.cend() ? stored : it->value;
}

void ForecastEdits::save()
{
    if (!m_pending.isEmpty()) {
        DbTransaction tx(m_db);
        // Stamped in the same transaction as the rows, so a rollback undoes both.
        StampLockRow(m_db, LockRow);
        QList<ForecastKey> keys = m_pending.keys();
        std::sort(keys.begin(), keys.end(), [](const ForecastKey &a, const ForecastKey &b) {
            return a.date != b.date ? a.date < b.date : a.costNo < b.costNo;
        });
        DbQuery remove(m_db, QStringLiteral("DELETE FROM Predicti WHERE Date = ? AND CostNo = ?"));
        DbQuery insert(m_db, QStringLiteral("INSERT INTO Predicti (Date, CostNo, GoodsNo, Number) VALUES (?, ?, ?, ?)"));
        for (const ForecastKey &key : keys) {
            const Change &c = m_pending[key];
            // Deleting first lets one path serve new, changed and cleared forecasts.
            remove.bind(0, key.date).bind(1, key.costNo).exec();
            if (c.value)
                insert.bind(0, key.date).bind(1, key.costNo).bind(2, c.goodsNo).bind(3, *c.value).exec();
        }
        tx.commit();
        // Cleared only after the commit: an exception earlier leaves the edits pending and the
        // lock held.
        m_pending.clear();
        noteRead(); // this seat's own save, read while it still holds the lock
    }
    release();
}

void ForecastEdits::cancel()
{
    m_pending.clear();
    release();
}

void ForecastEdits::release()
{
    if (m_locked) {
        // Reset before unlocking, so if that throws the destructor does not try again.
        m_locked = false;
        m_db.locks().unlock(LockName);
    }
}
