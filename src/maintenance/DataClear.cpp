#include "maintenance/DataClear.h"

#include "data/BackupService.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/SchemaAdditions.h"
#include "data/SlipNumbers.h"
#include "data/SqliteWorkSettings.h"
#include "data/TableLock.h"
#include "ledger/PartnerBalances.h"
#include "ledger/StockJournal.h"
#include "purchasing/SireClaimClosing.h"
#include "sales/ClaimClosing.h"
#include "stock/StockBook.h"
#include "stock/StockTake.h"

#include <algorithm>

namespace {

// One kind of the survey: its table and date column. Table and column names are constants.
struct Kind {
    const char16_t *label;
    const char16_t *table;
    const char16_t *dateColumn;
    const char16_t *extra; // a further fixed condition, or nullptr; each "?" in it takes the date
};

// The last stock-take up to the date (by date, then ID) outlives the clear: its value is the opening
// stock of the cost of sales of the month after, and its count the opening stock of a total-average
// valuation. Its journal rows go with the others, the carried stock holds them. The date is bound
// to the "?".
#define LAST_STOCK_TAKE_UP_TO u"SELECT L.ID FROM AdjuMast L WHERE L.AdjuDate <= ? ORDER BY L.AdjuDate DESC, L.ID DESC LIMIT 1"

const Kind Kinds[] = {
    {u"売上伝票", u"SaleMast", u"SalesDate", nullptr},
    {u"入金伝票", u"MInnMast", u"MInnDate", nullptr},
    {u"請求書", u"SaleClMat", u"SimeDate", nullptr},
    {u"仕入伝票", u"SireMast", u"SiireDate", nullptr},
    {u"支払伝票", u"MOutMast", u"MOutDate", nullptr},
    {u"支払書", u"BuysClMat", u"SimeDate", nullptr},
    {u"入出庫伝票", u"ShipMast", u"ShipDate", nullptr},
    {u"棚卸伝票", u"AdjuMast", u"AdjuDate", u"ID <> COALESCE((" LAST_STOCK_TAKE_UP_TO u"), 0)"},
    {u"入出庫履歴", u"Stockfoods", u"DueDate", u"Card <> '1'"},
};

qint64 countOf(Db &db, const QString &sql, const QDate &date, int dateBinds = 1)
{
    DbQuery q(db, sql);
    for (int i = 0; i < dateBinds; ++i)
        q.bind(i, date);
    return q.first() ? q.int64(0) : 0;
}

// Credit slips up to the date whose group (partner, closing date, due date) has no closing yet.
QString unclosedSlips(const QString &mast, const QString &date, const QString &partner, const QString &closing)
{
    return QStringLiteral("SELECT COUNT(*) FROM %1 S WHERE S.%2 <= ? AND COALESCE(S.Fix_0, 0) <> 0 "
                          "AND NOT EXISTS (SELECT 1 FROM %4 C WHERE C.%3 = S.%3 AND C.SimeDate = S.SimeDate "
                          "AND C.SihaDate = S.SihaDate)")
        .arg(mast, date, partner, closing);
}

// Payments up to the date that no closing line dated up to the date carries.
QString unclosedPayments(const QString &mast, const QString &date, const QString &closingDetl)
{
    return QStringLiteral("SELECT COUNT(*) FROM %1 M WHERE M.%2 <= ? AND NOT EXISTS "
                          "(SELECT 1 FROM %3 C WHERE C.Card = '3' AND C.CardID = M.ID AND C.Date <= ?)")
        .arg(mast, date, closingDetl);
}

// Closings up to the date not marked paid (a NULL flag reads as not paid).
QString unpaidClosings(const QString &mast, const QString &flag)
{
    return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SimeDate <= ? AND COALESCE(%2, 0) = 0").arg(mast, flag);
}

// The unsettled business of the six kinds that have a settlement, into their rows of the grid.
void countUnsettled(Db &db, const QDate &d, QList<DataClearRange> &rows)
{
    rows[0].unsettled = countOf(db, unclosedSlips(QStringLiteral("SaleMast"), QStringLiteral("SalesDate"),
                                                  QStringLiteral("CustomerID"), QStringLiteral("SaleClMat")),
                                d);
    rows[1].unsettled = countOf(db, unclosedPayments(QStringLiteral("MInnMast"), QStringLiteral("MInnDate"),
                                                     QStringLiteral("SaleClDel")),
                                d, 2);
    rows[2].unsettled = countOf(db, unpaidClosings(QStringLiteral("SaleClMat"), QStringLiteral("MinnFlg")), d);
    {
        // Purchase slips: received credit slips without a statement, and every slip still on hold
        // or ordered, whatever its deal kind (it has not become a purchase yet).
        DbQuery q(db, unclosedSlips(QStringLiteral("SireMast"), QStringLiteral("SiireDate"), QStringLiteral("SupplierID"),
                                    QStringLiteral("BuysClMat"))
                          + QStringLiteral(" AND COALESCE(S.Card, '') NOT IN (?, ?)"));
        q.bind(0, d).bind(1, QStringLiteral("保留")).bind(2, QStringLiteral("発注"));
        qint64 n = q.first() ? q.int64(0) : 0;
        DbQuery open(db, QStringLiteral("SELECT COUNT(*) FROM SireMast WHERE SiireDate <= ? AND COALESCE(Card, '') IN (?, ?)"));
        open.bind(0, d).bind(1, QStringLiteral("保留")).bind(2, QStringLiteral("発注"));
        n += open.first() ? open.int64(0) : 0;
        rows[3].unsettled = n;
    }
    rows[4].unsettled = countOf(db, unclosedPayments(QStringLiteral("MOutMast"), QStringLiteral("MOutDate"),
                                                     QStringLiteral("BuysClDel")),
                                d, 2);
    rows[5].unsettled = countOf(db, unpaidClosings(QStringLiteral("BuysClMat"), QStringLiteral("MoutFlg")), d);
}

DataClearSurveyResult survey(Db &db, const QDate &d)
{
    DataClearSurveyResult r;
    for (const Kind &k : Kinds) {
        DataClearRange row;
        row.label = QString::fromUtf16(k.label);
        QString sql = QStringLiteral("SELECT COUNT(*), MIN(%1), MAX(%1) FROM %2 WHERE %1 <= ?")
                          .arg(QString::fromUtf16(k.dateColumn), QString::fromUtf16(k.table));
        if (k.extra)
            sql += QStringLiteral(" AND ") + QString::fromUtf16(k.extra);
        DbQuery q(db, sql);
        for (int i = 0, n = int(sql.count(u'?')); i < n; ++i)
            q.bind(i, d);
        if (q.first()) {
            row.count = q.int64(0);
            row.first = q.date(1);
            row.last = q.date(2);
        }
        r.rows << row;
    }
    countUnsettled(db, d, r.rows);
    return r;
}

// Every table the clear changes, locked against other writers until it commits.
const QStringList ChangedTables{
    QStringLiteral("Customer"),  QStringLiteral("Supplier"),  QStringLiteral("Stockfoods"), QStringLiteral("SaleMast"),
    QStringLiteral("SaleDetl"),  QStringLiteral("MInnMast"),  QStringLiteral("MInnDetl"),   QStringLiteral("SaleClMat"),
    QStringLiteral("SaleClDel"), QStringLiteral("SireMast"),  QStringLiteral("SireDetl"),   QStringLiteral("MOutMast"),
    QStringLiteral("MOutDetl"),  QStringLiteral("BuysClMat"), QStringLiteral("BuysClDel"),  QStringLiteral("ShipMast"),
    QStringLiteral("ShipDetl"),  QStringLiteral("AdjuMast"),  QStringLiteral("AdjuDetl"),   QStringLiteral("PrediDay"),
    QStringLiteral("Predicti"),  QStringLiteral("AdjuKuri")};
// The company row, locked first and against readers too: a slip save reads DelDate inside its own
// transaction, so it either ends before the clear starts (and the survey under the lock sees its
// slip) or reads the new DelDate after the clear.
const QStringList CompanyTable{QStringLiteral("FoundInfo")};

void carryBalances(Db &db, const ClosingRunSide &side, const QDate &d, const QDateTime &now)
{
    // The balance at the end of the day: the opening of the (empty) period that starts the day after.
    const QList<PartnerBalance> balances = PartnerBalances(db, side, BalancePeriod{d.addDays(1), d, false});
    DbQuery first(db, QStringLiteral("SELECT ID, FirstClaim FROM %1").arg(side.partnerTable));
    first.exec();
    QHash<qint64, Currency> stored;
    while (first.next())
        stored.insert(first.int64(0), first.money(1));
    DbQuery update(db, QStringLiteral("UPDATE %1 SET FirstClaim = ?, LastDate = ? WHERE ID = ?").arg(side.partnerTable));
    for (const PartnerBalance &b : balances) {
        const Currency opening = b.opening;
        if (stored.contains(b.partnerId) && stored.value(b.partnerId) == opening)
            continue;
        update.bind(0, opening).bind(1, now).bind(2, b.partnerId).exec();
    }
}

// The journal rows of the carried kinds dated up to the date: the earlier carry-forward and the rows
// of the sales, purchases, in/out slips and stock-takes the clear deletes; rows of any other kind
// stay. One statement over the journal rather than one a kind.
void deleteCarriedJournal(Db &db, const QDate &d)
{
    DbQuery q(db, QStringLiteral("DELETE FROM Stockfoods WHERE Card IN (?, ?, ?, ?, ?) AND DueDate <= ?"));
    int at = 0;
    for (const char16_t *kind : {StockMoveKind::CarryForward, StockMoveKind::Purchase, StockMoveKind::Sales, StockMoveKind::InOut,
                                 StockMoveKind::StockTake})
        q.bind(at++, QString::fromUtf16(kind));
    q.bind(at, d).exec();
}

// Each food's stock at the date becomes one carry-forward row dated the date, in place of the
// journal rows up to the date: the exact sum of those rows, to the ten-thousandth they hold, so
// that no later figure moves.
void carryStock(Db &db, const QDate &d)
{
    const QHash<int, StockQuantity> stock = StockCountBefore(db, d.addDays(1));
    QList<int> foods = stock.keys();
    std::sort(foods.begin(), foods.end());
    deleteCarriedJournal(db, d);
    QList<StockMove> moves;
    int itemNo = 0;
    for (int food : foods) {
        const double q = double(stock.value(food).count) / 10000.0;
        StockMove m;
        m.ItemNo = ++itemNo;
        m.FoodsID = food;
        m.NumberL = q > 0 ? q : 0;
        m.NumberR = q < 0 ? -q : 0;
        m.OutInFlag = true;
        m.WillDate = d;
        m.DueDate = d;
        moves << m;
    }
    AddStockMoves(db, StockMoveKind::CarryForward, 0, moves);
}

// Deletes the slips dated up to the date with their lines, except the slip `keep` (0: none).
void deleteSlips(Db &db, const QString &mast, const QString &detl, const QString &dateColumn, const QDate &d, qint64 keep = 0)
{
    DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE ID IN (SELECT ID FROM %2 WHERE %3 <= ? AND ID <> ?)").arg(detl, mast, dateColumn))
        .bind(0, d)
        .bind(1, keep)
        .exec();
    DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE %2 <= ? AND ID <> ?").arg(mast, dateColumn)).bind(0, d).bind(1, keep).exec();
}

qint64 lastStockTakeUpTo(Db &db, const QDate &d)
{
    DbQuery q(db, QString::fromUtf16(LAST_STOCK_TAKE_UP_TO));
    q.bind(0, d);
    return q.first() ? q.int64(0) : 0;
}

} // namespace

QString DataClearRange::periodText() const
{
    if (!first.isValid())
        return {};
    const QString f = QStringLiteral("yyyy/MM/dd");
    return first.toString(f) + QStringLiteral("～") + last.toString(f);
}

QString DataClearRange::unsettledText() const
{
    return unsettled ? QString::number(*unsettled) : QStringLiteral("---");
}

qint64 DataClearSurveyResult::unsettled() const
{
    qint64 n = 0;
    for (const DataClearRange &r : rows)
        n += r.unsettled.value_or(0);
    return n;
}

QDate ClearUpToOf(const QDate &picked)
{
    return QDate(picked.year(), picked.month(), picked.daysInMonth());
}

QString ClearUpToLabel(const QDate &d)
{
    return QStringLiteral("%1年%2月%3日までの伝票を削除します。").arg(d.year()).arg(d.month()).arg(d.day());
}

DataClearSurveyResult SurveyDataClear(Db &db, const QDate &clearUpTo)
{
    DbTransaction tx(db, TxMode::ReadSnapshot);
    DataClearSurveyResult r = survey(db, clearUpTo);
    tx.commit();
    return r;
}

DataClearRefused::DataClearRefused(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

QStringList DataClearSteps()
{
    return {QStringLiteral("得意先掛残高"), QStringLiteral("仕入先掛残高"), QStringLiteral("繰越在庫"),
            QStringLiteral("売上伝票"),     QStringLiteral("入金伝票"),     QStringLiteral("請求書"),
            QStringLiteral("仕入伝票"),     QStringLiteral("支払伝票"),     QStringLiteral("支払書"),
            QStringLiteral("入出庫伝票"),   QStringLiteral("棚卸伝票"),     QStringLiteral("材料算出日"),
            QStringLiteral("販売予想数"),   QStringLiteral("削除指定日の記録")};
}

void CheckDataClearDate(Db &db, const QDate &clearUpTo, const QDate &today)
{
    if (!clearUpTo.isValid() || clearUpTo >= today)
        throw DataClearRefused(QString::fromUtf16(DataClearText::MonthNotEnded));
    const QDate delDate = LoadDelDate(db);
    if (delDate.isValid() && clearUpTo <= delDate)
        throw DataClearRefused(QString::fromUtf16(DataClearText::AlreadyCleared));
}

void ClearSlipsUpTo(Db &db, const QDate &d, const QDate &today, const DataClearStepHook &step, const QDateTime &now,
                    int lockTimeoutMs)
{
    // A database made before the table that keeps the deleted purchases' figures gets it first.
    AddMissingTables(db);
    // On SQLite the clear changes pages all over the journal, the slips and their indexes: in the
    // default cache they would be written out to the journal file and read back again, over and
    // over, before the commit. A cache that holds them keeps each in memory until the commit.
    const SqliteWorkSettings work(db, false, 262144);
    std::optional<DbTransaction> tx;
    BeginLocked(db, tx, ChangedTables, lockTimeoutMs, CompanyTable);
    // Read again under the lock: another seat may have cleared or saved since the survey. Only the
    // unsettled business decides; the kinds' ranges are the survey window's.
    CheckDataClearDate(db, d, today);
    DataClearSurveyResult found;
    found.rows.resize(qsizetype(std::size(Kinds)));
    countUnsettled(db, d, found.rows);
    if (!found.settled())
        throw DataClearRefused(QString::fromUtf16(DataClearText::Unsettled));

    const QStringList texts = DataClearSteps();
    auto at = [&](int n) {
        if (step && step(n, texts[n - 1]))
            throw DataClearRefused(QString::fromUtf16(DataClearText::Cancelled));
    };
    at(1);
    carryBalances(db, CustomerClosingSide(), d, now);
    at(2);
    carryBalances(db, SupplierClosingSide(), d, now);
    at(3);
    carryStock(db, d);
    at(4);
    deleteSlips(db, QStringLiteral("SaleMast"), QStringLiteral("SaleDetl"), QStringLiteral("SalesDate"), d);
    at(5);
    deleteSlips(db, QStringLiteral("MInnMast"), QStringLiteral("MInnDetl"), QStringLiteral("MInnDate"), d);
    at(6);
    deleteSlips(db, QStringLiteral("SaleClMat"), QStringLiteral("SaleClDel"), QStringLiteral("SimeDate"), d);
    at(7);
    // A later total-average valuation still counts the received purchases after the stock-take
    // that stays: their figures are kept before the slips go.
    KeepClearedReceivedPurchases(db, d);
    deleteSlips(db, QStringLiteral("SireMast"), QStringLiteral("SireDetl"), QStringLiteral("SiireDate"), d);
    at(8);
    deleteSlips(db, QStringLiteral("MOutMast"), QStringLiteral("MOutDetl"), QStringLiteral("MOutDate"), d);
    at(9);
    deleteSlips(db, QStringLiteral("BuysClMat"), QStringLiteral("BuysClDel"), QStringLiteral("SimeDate"), d);
    at(10);
    deleteSlips(db, QStringLiteral("ShipMast"), QStringLiteral("ShipDetl"), QStringLiteral("ShipDate"), d);
    at(11);
    deleteSlips(db, QStringLiteral("AdjuMast"), QStringLiteral("AdjuDetl"), QStringLiteral("AdjuDate"), d, lastStockTakeUpTo(db, d));
    at(12);
    DbQuery(db, QStringLiteral("DELETE FROM PrediDay WHERE Date <= ?")).bind(0, d).exec();
    at(13);
    DbQuery(db, QStringLiteral("DELETE FROM Predicti WHERE Date <= ?")).bind(0, d).exec();
    at(14);
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, d).exec();
    tx->commit();
}

void RunDataClear(Db &db, const QDate &clearUpTo, const QDate &today, QString &backupFile, const DataClearStepHook &step,
                  const QDateTime &now, int lockTimeoutMs)
{
    CheckDataClearDate(db, clearUpTo, today);
    if (!SurveyDataClear(db, clearUpTo).settled())
        throw DataClearRefused(QString::fromUtf16(DataClearText::Unsettled));
    if (!MakeSafetyBackup(db, backupFile))
        throw DataClearRefused(QStringLiteral("データ整理前のバックアップに失敗しました。"));
    ClearSlipsUpTo(db, clearUpTo, today, step, now, lockTimeoutMs);
}
