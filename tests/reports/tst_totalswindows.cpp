// The totals and ranking windows as a user meets them, offscreen on SQLite and PostgreSQL: the
// grids of a key, the CSV file of the sales totals, each report through the print dialog's
// registry, and an empty period refused by the print action.
#include "KeepPicture.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "../print/PageItems.h"
#include "common/Cp932.h"
#include "common/Conversions.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/PagePlayback.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "reports/ui/Registrations.h"
#include "reports/ui/TotalsWindows.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Drives the report windows through their actions and compares what the grids, the CSV file and
// the printed pages show with sums worked out from a small book. init() builds a fresh session for
// each test and cleanup() takes it down; the tests share it through the members. Each test keeps
// one order: make a TestDatabase for the fetched engine, write the book into it, connect(), then
// open() a window, which comes back already filled for October 2024. Reports are then run by name
// through the print dialog, which init() hands to the windows through Services.
class tst_TotalsWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fills QTest's global data table, so each test function runs once per engine row and reads
    // its engine with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void salesTotals();
    void salesRankingReport();
    void purchaseScreens();
    void lookupWhileTheReportReads();

private:
    // Hides QObject::connect inside this class: a signal connection made here has to be written
    // QObject::connect.
    void connect(TestDatabase &t);
    // Returns null when the created window is not a W, so callers check the pointer before using
    // it. The window belongs to m_area, not to the caller.
    template <typename W> W *open(const QString &windowClass, int key);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    // Services is built on the data module and gets raw pointers to the registry and the print
    // dialog; ownership stays with these members.
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
    std::unique_ptr<TfmPrevBox> m_preview;
    std::unique_ptr<TfmPrintDlg> m_printDlg;
};

namespace {

const QDate Oct5(2024, 10, 5);
const DateRange October{QDate(2024, 10, 1), QDate(2024, 10, 31)};

// Runs one statement with its values bound by position. With RETURNING in the text (upper case, as
// the search is case-sensitive) it gives back the first column of the first row, the new key;
// otherwise, or when no row comes back, it gives 0.
qint64 insert(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    // first() is what runs a RETURNING statement here, so exec() is reached only by the plain ones
    // and no row is inserted twice.
    if (sql.contains(QStringLiteral("RETURNING")))
        return q.first() ? q.int64(0) : 0;
    q.exec();
    return 0;
}

QVariant yen(double v)
{
    return DbValue::param(Currency::fromDouble(v));
}

// Customer A商店 with one slip of 2024-10-05: G1 1000 x 3, its return -1 x 1000, G2 500 x 2, a
// discount of 300, G2 2 x 0 as its own item; and `goods` more items of one sale each on the same slip.
void salesBook(Db &db, int goods = 0)
{
    const qint64 a = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店') RETURNING ID"));
    insert(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('01', '定食')"));
    const qint64 slip = insert(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID) VALUES (1, ?, ?) RETURNING ID"),
                               {DbValue::param(Oct5), a});
    // Counts up inside the lambda, so the lines become items 1, 2, 3 and so on of the one slip.
    int itemNo = 0;
    // Makes a new CostMast row per call, even for related names, so each line is an item of its
    // own when the totals are taken by goods. SubTotal is number x price, while genka is the cost
    // of one unit: the first line sells for 3000 and costs 3 x 400 = 1200.
    const auto line = [&](const QString &name, double number, double price, double genka, double henpin, double waribiki) {
        const qint64 cost = insert(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo) VALUES (?, '01') RETURNING CostNo"), {name});
        insert(db,
               QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal, Genka, Henpin, Waribiki)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {slip, ++itemNo, cost, number, yen(price), yen(number * price), yen(genka), yen(henpin), yen(waribiki)});
    };
    line(QStringLiteral("G1"), 3, 1000, 400, 0, 0);
    // A return has a negative quantity, and its amount stands in both SubTotal and Henpin as
    // -1000.
    line(QStringLiteral("G1返品"), -1, 1000, 400, -1000, 0);
    line(QStringLiteral("G2"), 2, 500, 200, 0, 0);
    // The discount carries a positive quantity of 1 with a negative price, so a sales count must
    // leave it out.
    line(QStringLiteral("G3"), 1, -300, 0, 0, -300);
    // The free item brings in nothing but still costs 2 x 200, which lowers the gross profit by
    // 400.
    line(QStringLiteral("G2無償"), 2, 0, 200, 0, 0);
    // Prices fall by one from 100 (36 goods end at 65), so no two of these tie in a ranking. Their
    // cost is 0, which makes profit equal to sales. The two-digit number in the name is padded
    // with a zero.
    for (int i = 0; i < goods; ++i)
        line(QStringLiteral("品%1").arg(i + 1, 2, 10, QLatin1Char('0')), 1, 100 - i, 0, 0, 0);
}

// Joins the texts of the pages into one list. A contains() on it matches a whole text, padding
// included, but does not tell which page it came from.
QStringList texts(const TPrevX &canvas)
{
    QStringList all;
    for (int p = 0; p < canvas.PageCount(); ++p)
        all += PageTexts(canvas.Page(p));
    return all;
}

} // namespace

// Builds the session from the inside out: the data module before the services made on it, the
// preview before the print dialog that takes it. The registry and the print dialog are set on
// Services before a test can open a window with it.
void tst_TotalsWindows::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    // open() finds its windows by class name in this registry, so the registration has to come
    // before the first createChild().
    RegisterReportsWindows(*m_registry);
    m_services->registry = m_registry.get();
    m_preview = std::make_unique<TfmPrevBox>();
    m_printDlg = std::make_unique<TfmPrintDlg>(m_dm->ini(), *m_preview);
    m_services->printDlg = m_printDlg.get();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1100, 700);
    m_area->show();
}

// Takes the session down with the users first. Deleting the area deletes the windows in it, which
// were created with the services; the dialog goes before the preview it was given, and the
// services before the data module.
void tst_TotalsWindows::cleanup()
{
    m_area.reset();
    m_printDlg.reset();
    m_preview.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
}

// Called after the test has written its book, so that the session and its reload() start from the
// finished data.
void tst_TotalsWindows::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    // A failing QVERIFY returns from this helper only: the test is marked as failed, reload() is
    // skipped, and the calling test function goes on.
    QVERIFY(m_dm->connectDatabase());
    m_dm->reload();
}

template <typename W> W *tst_TotalsWindows::open(const QString &windowClass, int key)
{
    QWidget *window = m_registry->createChild(windowClass, *m_services, nullptr);
    auto *w = qobject_cast<W *>(window);
    if (!w)
        return nullptr;
    // The sub-window takes ownership of the window, which was created without a parent, so
    // m_area.reset() deletes it.
    m_area->addSubWindow(window)->show();
    // The period is set before the key preset; after the two calls the tests read the grid without
    // a refresh of their own. October holds the slip date of both books.
    w->setPeriod(October);
    ReportFrame::ApplyKeyPreset(w, key);
    return w;
}

void tst_TotalsWindows::salesTotals()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    salesBook(t.db());
    connect(t);
    auto *w = open<TotalsWindow>(QStringLiteral("TfmSalesTotal"), 0);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("fmSalesTotal"));
    QCOMPARE(w->ResultGrid->objectName(), QStringLiteral("SaleTotalGrid"));
    // Quantity 4 is 3 - 1 + 2, without the discount's 1 and the free item's 2. Gross 4000 is 3000
    // + 1000, and 4000 - 1000 - 300 gives 2700 net. The costs are 1200 - 400 + 400 + 400 = 1600,
    // which leaves 1100.
    QCOMPARE(w->ResultGrid->rowTexts(1), (QStringList{QString(), QStringLiteral("A商店"), QStringLiteral("4"),
                                                      QStringLiteral("4000"), QStringLiteral("-1000"),
                                                      QStringLiteral("-300"), QStringLiteral("2700"),
                                                      QStringLiteral("1100")}));
    // The totals line sits in a grid of its own; with a single customer its net amount equals the
    // row's.
    QCOMPARE(w->MOStringGrid2->cellText(0, 6), QStringLiteral("2700"));
    KeepPicture(w->window(), QStringLiteral("sales-totals-by-customer"));

    // The CSV: the title line and the stored cell texts.
    QTemporaryDir dir;
    // Given without an extension: the export adds .csv, as the file opened below shows.
    const QString path = dir.filePath(QStringLiteral("売上集計"));
    // The callback supplies the file name. It captures path by reference, so it must not be called
    // after this function has returned.
    w->csvFileName = [&] { return path; };
    w->eCsv->trigger();
    QVERIFY(m_messages->texts().isEmpty());
    QFile file(path + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = DecodeCp932(file.readAll()).split(QStringLiteral("\r\n"));
    // The file starts at the name column: the grid's empty first column is not written. value()
    // gives an empty string for a missing line, so a short file fails the comparison instead of
    // running past the list.
    QCOMPARE(lines.value(0), QStringLiteral("\"得意先\",\"売上数\",\"総売上額\",\"返品\",\"値引\",\"純売上額\",\"粗利益\""));
    QCOMPARE(lines.value(1), QStringLiteral("\"A商店\",\"4\",\"4000\",\"-1000\",\"-300\",\"2700\",\"1100\""));

    // By goods: one row per item, its report with the totals line.
    ReportFrame::ApplyKeyPreset(w, 1);
    QCOMPARE(w->ResultGrid->columnSpec(1).title, QStringLiteral("商品名"));
    // One row for each CostMast item of the book, the discount and the free item included; the
    // regrouping leaves the net total at 2700.
    QCOMPARE(w->rows().size(), size_t(5));
    QCOMPARE(w->MOStringGrid2->cellText(0, 6), QStringLiteral("2700"));
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（売上集計表[商品別]）"), canvas, m_printDlg->Settings()));
    QCOMPARE(canvas.PageCount(), 1);
    KeepReport(canvas, QStringLiteral("sales-totals-by-goods"));
    const QStringList printed = texts(canvas);
    QVERIFY(printed.contains(QStringLiteral("商品別売上集計表")));
    QVERIFY(printed.contains(QStringLiteral("====  合　計  ====")));
    // The amount is padded on the left to ten characters, and the comparison needs the spaces.
    QVERIFY(printed.contains(QStringLiteral("     2,700")));
    // The names of keys the screen does not have draw nothing.
    TPrevX other;
    QVERIFY(!m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（売上集計表[曜日別]）"), other, m_printDlg->Settings()));

    // A start after the end: the empty grid, and the print action refuses.
    w->setPeriod({October.to, October.from});
    // The period now runs from 31 October back to 1 October, so even the slip of the 5th falls
    // outside it.
    w->eRefresh->trigger();
    QCOMPARE(w->rows().size(), size_t(0));
    QCOMPARE(w->MOStringGrid2->cellText(0, 6), QStringLiteral("0"));
    w->ePrint->trigger();
    // Compares the whole list: the refusal is the only message since the test began, so the
    // refresh of the empty period raised none.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("印刷するデータはありません。")});
}

// 41 goods ranked: page 2 numbers its first row 1 again while the running sums go on.
void tst_TotalsWindows::salesRankingReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The five lines of the book and 36 more goods make the 41 ranked rows.
    salesBook(t.db(), 36);
    connect(t);
    auto *w = open<RankingWindow>(QStringLiteral("TfmSaleRanking"), 1);
    QVERIFY(w);
    QCOMPARE(w->lines().size(), size_t(41));
    QCOMPARE(w->ResultGrid->cellText(1, 1), QStringLiteral("G1"));
    // The return has the lowest sales, -1000, below the discount's -300 and the free item's 0, so
    // it ranks last.
    QCOMPARE(w->ResultGrid->cellText(41, 1), QStringLiteral("G1返品"));
    QCOMPARE(w->ResultGrid->cellText(41, 4), w->lines().back().cumulative.toString());
    // Qt emits activated only for a user's choice, not for an index set from code, so the select
    // handler is called directly.
    w->ComboBox2->setCurrentIndex(1);
    w->ComboBox2Select();
    QCOMPARE(w->ResultGrid->columnSpec(2).title, QStringLiteral("粗利益"));
    // G1 leads by profit too: 3000 less 3 x 400.
    QCOMPARE(w->ResultGrid->cellText(1, 2), QStringLiteral("1800"));
    KeepPicture(w->window(), QStringLiteral("sales-ranking-by-goods"));

    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（売上順位表[商品別]）"), canvas, m_printDlg->Settings()));
    QCOMPARE(canvas.PageCount(), 2);
    KeepReport(canvas, QStringLiteral("sales-ranking-by-goods"));
    const QStringList page2 = PageTexts(canvas.Page(1));
    QVERIFY(page2.contains(QStringLiteral("1")));
    QVERIFY(!page2.contains(QStringLiteral("41")));
    // The running share ends at 100 on the last row. By profit the sum passes 100 % before that,
    // because the rows with a loss come last and bring it back down.
    QVERIFY(page2.contains(QStringLiteral("    100 %")));
}

// The purchase screens open by their keys; the slip totals print their own rows.
void tst_TotalsWindows::purchaseScreens()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const qint64 b = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, TaxFrac) VALUES ('B', 'B商事', 0) RETURNING ID"));
    const qint64 food = insert(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName) VALUES ('玉ねぎ') RETURNING ID"));
    // The slip's stored totals (315 = 286 + 29) differ on purpose from its one line (245), so a
    // screen that summed the wrong table would show it.
    const qint64 slip = insert(db,
                               QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SiireDate, SumTotal, JunTotal, Tax)"
                                              " VALUES (1, '入荷', ?, ?, ?, ?, ?) RETURNING ID"),
                               {b, DbValue::param(Oct5), yen(315), yen(286), yen(29)});
    // 12.25 x 20 gives the 245 of SubTotal. JunPrice 95 is not derived from the price; the ranking
    // at the end uses it.
    insert(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal, JunPrice) VALUES (?, 1, ?, 12.25, ?, ?, ?)"),
           {slip, food, yen(20), yen(245), yen(95)});
    connect(t);

    auto *totals = open<TotalsWindow>(QStringLiteral("TfmSiireTotal"), 1);
    QVERIFY(totals);
    // The grid shows 12.25 with one decimal, the half rounded up to 12.3; the report below prints
    // the same quantity as a whole number, 12.
    QCOMPARE(totals->ResultGrid->rowTexts(1).mid(1, 3),
             (QStringList{QStringLiteral("玉ねぎ"), QStringLiteral("12.3"), QStringLiteral("245")}));
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（仕入集計表[材料別]）"), canvas, m_printDlg->Settings()));
    QVERIFY(texts(canvas).contains(QStringLiteral("        12")));

    auto *slips = open<TotalsWindow>(QStringLiteral("TfmSireTotal2"), 0);
    QVERIFY(slips);
    QCOMPARE(slips->ResultGrid->rowTexts(1).mid(1),
             (QStringList{QStringLiteral("B商事"), QStringLiteral("315"), QStringLiteral("0"), QStringLiteral("0"),
                          QStringLiteral("315"), QStringLiteral("286"), QStringLiteral("29")}));
    KeepPicture(slips->window(), QStringLiteral("purchase-slip-totals"));
    TPrevX own;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（仕入伝票集計表[仕入先別]）"), own, m_printDlg->Settings()));
    KeepReport(own, QStringLiteral("purchase-slip-totals"));
    const QStringList printed = texts(own);
    QVERIFY(printed.contains(QStringLiteral("仕入先別仕入伝票集計表")));
    QVERIFY(printed.contains(QStringLiteral("        29")));
    // The two purchase windows are open together and their report titles are close, so this checks
    // that the slip report did not print the other one's heading.
    QVERIFY(!printed.contains(QStringLiteral("仕入先別仕入集計表")));

    auto *ranking = open<RankingWindow>(QStringLiteral("TfmSiireRanking"), 2);
    QVERIFY(ranking);
    // The amount is 12.25 x 95 = 1163.75. A single day makes both the share and the running share
    // 100.
    QCOMPARE(ranking->ResultGrid->rowTexts(1).mid(1),
             (QStringList{QStringLiteral("2024/10/05"), QStringLiteral("1163.75"), QStringLiteral("100"),
                          QStringLiteral("1163.75"), QStringLiteral("100")}));
    KeepPicture(ranking->window(), QStringLiteral("purchase-ranking-by-day"));
    QVERIFY(m_messages->texts().isEmpty());
}

// The report reads on the data module's reading connection, and the window events its read lets run
// use the main connection, which is inside no statement then: a lookup typed in another window works
// and the report shows the book. A server's read lets no events run: the report reads on the seat's
// one session, which opens no other, and the lookup comes after the read.
void tst_TotalsWindows::lookupWhileTheReportReads()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // This slip uses items 1 to 5. The lines added next are items 10 to 6000, so the numbers do
    // not collide, and their zero quantities and amounts leave the sums alone.
    salesBook(t.db());
    // Lines enough for a read that lets events run.
    t->exec(QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) "
                           "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                           "SELECT (SELECT MIN(ID) FROM SaleMast), i, (SELECT MIN(CostNo) FROM CostMast), 0, 0, 0 FROM n"));
    connect(t);
    auto *w = open<TotalsWindow>(QStringLiteral("TfmSalesTotal"), 0);
    QVERIFY(w);
    const QStringList shown = w->ResultGrid->rowTexts(1);
    QCOMPARE(shown.value(1), QStringLiteral("A商店"));
    Db &reading = m_dm->readDb();
    // Compares addresses: on PostgreSQL the reading connection is the main one itself, on SQLite
    // it is a second Db.
    QCOMPARE(&reading == m_dm->db(), engine == DbEngine::PostgreSQL);
    // The server's sessions on the test's database (the seat's, the fixture's).
    const auto sessions = [&t] {
        // The session opened for this look leaves itself out through pg_backend_pid(). The ordered
        // list of process ids also shows a session that was replaced by another, which a count
        // would miss.
        const std::unique_ptr<Db> other = t.connect();
        return other->scalar(QStringLiteral("SELECT string_agg(pid::text, ',' ORDER BY pid) FROM pg_stat_activity "
                                            "WHERE datname = current_database() AND pid <> pg_backend_pid()"))
            .toString();
    };
    const QString sessionsBefore = engine == DbEngine::PostgreSQL ? sessions() : QString();

    // The queued call only records what it saw and the test function checks it later, since a
    // QVERIFY inside the lambda would return from the lambda alone.
    struct Lookup {
        bool ran = false;
        bool duringTheRead = false;
        QString name;
        QString error;
    } lookup;
    // Queued before the refresh is triggered, so it waits for the next time events are processed.
    // It writes to locals by reference and so has to run before this function ends.
    QMetaObject::invokeMethod(
        w,
        [&] {
            lookup.ran = true;
            // Asks the reading connection whether its progress handler is on the stack, which
            // tells a call made during the read from one made after it.
            lookup.duringTheRead = m_dm->readDb().insideProgressHandler();
            try {
                DbQuery q(*m_dm->db(), QStringLiteral("SELECT CustomerName FROM Customer WHERE CustomerNo = ?"));
                q.bind(0, QStringLiteral("A"));
                if (q.first())
                    lookup.name = q.text(0);
            } catch (const DbError &e) {
                // Kept as text, since an exception must not leave a handler called from Qt's event
                // loop.
                lookup.error = DbErrorText(e);
            }
        },
        Qt::QueuedConnection);
    // trigger() returns after the read. Nothing spins the event loop between it and the checks, so
    // on SQLite a lookup that has run can only have run inside the read.
    w->eRefresh->trigger();
    if (engine == DbEngine::SQLite) {
        QVERIFY(lookup.ran);
        QVERIFY(lookup.duringTheRead);
    } else {
        QVERIFY(!lookup.ran);
        // The first event processing on the server engine: QTRY_VERIFY spins the loop until the
        // queued call has run or its time is up.
        QTRY_VERIFY(lookup.ran);
        QVERIFY(!lookup.duringTheRead);
        QCOMPARE(sessions(), sessionsBefore);
    }
    // Checked before the name, so a database error shows its own text rather than just a missing
    // customer.
    QCOMPARE(lookup.error, QString());
    QCOMPARE(lookup.name, QStringLiteral("A商店"));
    QCOMPARE(w->ResultGrid->rowTexts(1), shown);
    QVERIFY(m_messages->texts().isEmpty());
}

QTEST_MAIN(tst_TotalsWindows)
#include "tst_totalswindows.moc"
