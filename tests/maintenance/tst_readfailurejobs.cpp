// Jobs that read rows and then write from them either read every row or raise and write nothing:
// the data clear, the closing run and the journal rebuild meeting a sum beyond range or a damaged
// page of the sales lines after their first rows; the balance list meeting such a sum shows no
// figures. Each job also runs on the sound book, so that the fault is what stops it.
#include "DamagedFile.h"
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "ledger/Closing.h"
#include "ledger/PartnerBalances.h"
#include "maintenance/DataClear.h"
#include "sales/ClaimClosing.h"
#include "stock/JournalRebuild.h"

#include <QTest>

namespace {

const QDate ClearDate(2024, 3, 31);
const QDate October(2024, 10, 31);
const QDate Today(2024, 12, 15);
const QDateTime Now(Today, QTime(10, 0));

const QString SumTooLarge = QStringLiteral("合計が扱える数値の範囲を超えたため、集計できませんでした。");

// Runs sql with the values bound in order: the first column of its first row, or 0.
qint64 runSql(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    q.exec();
    return q.next() ? q.int64(0) : 0;
}

QVariant p(const auto &v) { return DbValue::param(v); }
QVariant yen(qint64 y) { return DbValue::param(Currency::fromYen(y)); }

// Customer A: a credit slip of February with febLines lines, closed and paid (what the clear
// folds into A's opening balance), and ten open credit slips of October with octLines lines each
// (what the closing run issues and the journal rebuild unfolds). With huge: customer B's two
// credit slips of March, closed and paid, each within the range of money and their sum beyond it.
void fillBook(Db &db, int febLines, int octLines, bool huge)
{
    DbTransaction tx(db);
    const qint64 goods = runSql(db, QStringLiteral("INSERT INTO CostMast (CostName) VALUES ('定食') RETURNING CostNo"));
    const QString customer = QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Title) VALUES (?, ?, '様') RETURNING ID");
    const qint64 a = runSql(db, customer, {QStringLiteral("A"), QStringLiteral("A商店")});
    int slipNo = 0;
    const auto slip = [&](qint64 partner, const QDate &date, const QDate &closing, const QDate &due, int lines, qint64 total) {
        const qint64 id = runSql(db,
                                 QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID, Fix_0, TaxJob, SimeDate, "
                                                "SihaDate, SumTotal, Tax, Total) VALUES (?, ?, ?, 1, 0, ?, ?, ?, 0, ?) RETURNING ID"),
                                 {++slipNo, p(date), partner, p(closing), p(due), yen(total), yen(total)});
        for (int i = 1; i <= lines; ++i)
            runSql(db,
                QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal, Bikou) "
                               "VALUES (?, ?, ?, 1, ?, ?, ?)"),
                {id, i, goods, yen(total / lines), yen(total / lines), QStringLiteral("注記%1").arg(i, 16, 10, QChar(u'0'))});
    };
    const auto closed = [&](qint64 partner, const QDate &closing, const QDate &due) {
        runSql(db, QStringLiteral("INSERT INTO SaleClMat (CustomerID, SimeDate, SihaDate, MinnFlg) VALUES (?, ?, ?, 1)"),
               {partner, p(closing), p(due)});
    };
    slip(a, QDate(2024, 2, 10), QDate(2024, 2, 29), QDate(2024, 3, 31), febLines, qint64(febLines) * 100);
    closed(a, QDate(2024, 2, 29), QDate(2024, 3, 31));
    for (int i = 0; i < 10; ++i)
        slip(a, QDate(2024, 10, 1 + i), October, QDate(2024, 11, 30), octLines, qint64(octLines) * 100);
    if (huge) {
        const qint64 b = runSql(db, customer, {QStringLiteral("B"), QStringLiteral("B商店")});
        for (int day : {5, 20})
            slip(b, QDate(2024, 3, day), ClearDate, QDate(2024, 4, 30), 1, 500000000000000);
        closed(b, ClearDate, QDate(2024, 4, 30));
    }
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, true).exec();
    tx.commit();
}

// Every row of every table but `skipped`, as text, table by table.
QStringList tablesExcept(Db &db, const QString &skipped)
{
    QStringList out;
    for (const QString &name : db.tableNames()) {
        if (name.compare(skipped, Qt::CaseInsensitive) == 0)
            continue;
        DbQuery q(db, QStringLiteral("SELECT * FROM ") + name);
        q.exec();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.columnCount(); ++c)
                cells << (q.isNull(c) ? QStringLiteral("NULL") : q.text(c));
            rows << cells.join(u'|');
        }
        rows.sort();
        out << name.toLower() + u':' << rows;
    }
    return out;
}

} // namespace

class tst_ReadFailureJobs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void jobsReadEveryRowOrWriteNothing_data();
    void jobsReadEveryRowOrWriteNothing();
    void balanceListWithASumBeyondRangeRaises();
};

void tst_ReadFailureJobs::jobsReadEveryRowOrWriteNothing_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("fault"); // "", "sum" (B's March beyond range), "page" (the lines' middle page)
    for (const char *job : {"clear", "closing", "journal"}) {
        QTest::addRow("%s, sound book", job) << QString::fromLatin1(job) << QString();
        QTest::addRow("%s, damaged lines", job) << QString::fromLatin1(job) << QStringLiteral("page");
    }
    QTest::newRow("clear, a sum beyond range") << QStringLiteral("clear") << QStringLiteral("sum");
}

void tst_ReadFailureJobs::jobsReadEveryRowOrWriteNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, job);
    QFETCH(QString, fault);
    if (fault == u"page" && engine != DbEngine::SQLite)
        QSKIP("pages of a file: the server keeps its own");
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    // The lines the job reads are many, so that the damaged page lies among them.
    const bool clear = job == u"clear";
    fillBook(t.db(), clear ? 2000 : 1, clear ? 1 : 200, fault == u"sum");
    if (fault == u"page") {
        const QString why = DamageMiddleOfTable(t, QStringLiteral("SaleDetl"));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    const QString unread = fault == u"page" ? QStringLiteral("SaleDetl") : QString();
    const QStringList before = tablesExcept(t.db(), unread);

    QString error;
    try {
        if (clear) {
            ClearSlipsUpTo(t.db(), ClearDate, Today, {}, Now);
        } else if (job == u"closing") {
            const QList<ClosingGroup> groups = ListOpenClosings(t.db(), CustomerClosingSide(), October);
            QCOMPARE(groups.size(), 1);
            const ClosingRunCounts counts = RunClosings(t.db(), CustomerClosingSide(), groups, Today);
            QCOMPARE(counts.issued + counts.failed, 1);
            if (counts.failed)
                error = messages.texts().join(u'\n');
        } else {
            RebuildStockJournal(t.db(), Today);
        }
    } catch (const DbError &e) {
        error = DbErrorText(e);
    }

    if (fault.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(tablesExcept(t.db(), unread) != before);
        return;
    }
    QVERIFY2(error.contains(fault == u"sum" ? SumTooLarge : NotOursText(t->fileName())), qPrintable(error));
    QCOMPARE(tablesExcept(t.db(), unread), before);
}

// The balance list of March: A's row comes first, then B's sum goes beyond range. The list raises
// rather than show A's figures alone, or B's without the debit.
void tst_ReadFailureJobs::balanceListWithASumBeyondRangeRaises()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillBook(t.db(), 1, 1, true);
    const BalancePeriod march{QDate(2024, 3, 1), ClearDate, true};
    try {
        const QList<PartnerBalance> rows = PartnerBalances(t.db(), CustomerClosingSide(), march);
        QStringList shown;
        for (const PartnerBalance &b : rows)
            shown << QStringLiteral("%1 %2 %3").arg(b.name, b.opening.toString(), b.debit.toString());
        QFAIL(qPrintable(QStringLiteral("figures shown: ") + shown.join(QStringLiteral(", "))));
    } catch (const DbError &e) {
        QCOMPARE(DbErrorText(e), SumTooLarge);
    }
    // Without B's second slip the same list reads whole.
    runSql(t.db(), QStringLiteral("DELETE FROM SaleMast WHERE SalesDate = ?"), {p(QDate(2024, 3, 20))});
    const QList<PartnerBalance> rows = PartnerBalances(t.db(), CustomerClosingSide(), march);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].opening, Currency::fromYen(100));
    QCOMPARE(rows[1].debit, Currency::fromYen(500000000000000));
}

QTEST_GUILESS_MAIN(tst_ReadFailureJobs)
#include "tst_readfailurejobs.moc"
