// The cost-of-sales windows offscreen on both engines: the month grids filled, the chosen month, the
// loss ranking and the goods using a food through their double clicks, printing with nothing shown,
// the reports drawn from what the windows show; and the journal rebuild dialog's "実行".
#include "../print/PageItems.h"
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"
#include "stock/CostOfSales.h"
#include "stock/ui/CostOfSalesWindows.h"
#include "stock/ui/JournalRebuildDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class tst_CostOfSalesWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global test data: Qt runs every slot below once per row, and each slot
    // reads its row with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void profitWindow();
    void costRateWindowAndItsTabs();
    void emptyViewsPrintNothing();
    void clearedMonthShowsNothing();
    void rebuildDialog();

private:
    // Declared outside the slots section, so Qt Test does not run it as a test. Within this class
    // the name hides QObject::connect.
    void connect(TestDatabase &t);
    // The three members depend on one another from the bottom up: the services are built on the
    // data module, so they must go before it.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

// A fixed day in the middle of May, so that April is a finished month and May the running one
// whatever the day of the run.
const QDate Today(2024, 5, 15);

// Expects a statement with a RETURNING clause and gives back its first column, or 0 when no row
// comes back. The values are bound by position, so their order must follow the question marks.
qint64 insert(Db &db, const QString &sql, const QVariantList &values)
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    return q.first() ? q.int64(0) : 0;
}

// April: the worked month of the cost-of-sales tests, and a loss of food A used by two goods.
void shop(Db &db)
{
    const auto yen = [](qint64 v) { return DbValue::param(Currency::fromYen(v)); };
    // The count at the end of March is the stock April opens with: it comes back as 120,000 in the
    // April row of the grids.
    insert(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, SumPrice) VALUES (?, ?) RETURNING ID"),
           {DbValue::param(QDate(2024, 3, 31)), yen(120000)});
    // April's closing count. With it April's cost is 120,000 + 300,000 - 100,000 = 320,000,
    // against the 280,000 stored with the sale as Genka.
    const qint64 take = insert(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, SumPrice) VALUES (?, ?) RETURNING ID"),
                               {DbValue::param(QDate(2024, 4, 30)), yen(100000)});
    insert(db, QStringLiteral("INSERT INTO SireMast (SiireDate, Card, JunTotal) VALUES (?, '入荷', ?) RETURNING ID"),
           {DbValue::param(QDate(2024, 4, 8)), yen(300000)});
    insert(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, JunTotal, Genka) VALUES (?, ?, ?) RETURNING ID"),
           {DbValue::param(QDate(2024, 4, 15)), yen(960000), yen(280000)});
    const qint64 a = insert(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit) "
                                               "VALUES ('A01', '牛肉', 12, '枚', '箱') RETURNING ID"),
                            {});
    // The difference is in purchase units: 1.5 boxes of 12 show as 1 box and 6 sheets, and at 700
    // a box the loss is 1,050.
    DbQuery(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Difference, Number, CostPrice) VALUES (?, 1, ?, 1.5, 12, ?)"))
        .bind(0, take)
        .bind(1, a)
        .bind(2, Currency::fromYen(700))
        .exec();
    // Goods 101 uses one of the food and goods 102 two, so the order of the goods list can be told
    // from the order of insertion.
    for (int i = 1; i <= 2; ++i) {
        const qint64 sheet = insert(db, QStringLiteral("INSERT INTO CostMast (CostName, GoodsNo, GoodsFlg) VALUES (?, ?, ?) RETURNING CostNo"),
                                    {DbValue::param(QStringLiteral("定食%1").arg(i)), DbValue::param(100 + i),
                                     DbValue::param(true)});
        DbQuery(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, clsid) VALUES (?, 1, ?, ?, 1)"))
            .bind(0, sheet)
            .bind(1, a)
            .bind(2, QString::number(i))
            .exec();
    }
}

// Both ends of the column range count: 1 to 11 gives eleven texts.
QStringList rowTexts(const StringGrid &grid, int row, int from, int to)
{
    QStringList out;
    for (int c = from; c <= to; ++c)
        out << grid.cellText(row, c);
    return out;
}

} // namespace

// Runs before each slot and each engine row, so no message, session or service carries over from
// one run to the next.
void tst_CostOfSalesWindows::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

// Takes down in the reverse order of init, because the services were given a reference to the data
// module.
void tst_CostOfSalesWindows::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_CostOfSalesWindows::connect(TestDatabase &t)
{
    // A QVERIFY that fails here leaves only this helper; the calling test is marked failed but
    // runs on.
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

void tst_CostOfSalesWindows::profitWindow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    shop(t.db());
    connect(t);
    TfmTanaRieki w(*m_services);
    // The clock is replaced before RefreshView, so that the months are worked out from the fixed
    // day and not from the real one.
    w.today = [] { return Today; };
    w.RefreshView();
    w.resize(1000, 600);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("棚卸原価計算（利益率）"));
    QCOMPARE(w.months().size(), 3);
    // Profit is 960,000 - 320,000 = 640,000 by the counts and 960,000 - 280,000 = 680,000 by the
    // stored cost; divided by the sales these are 66.7% and 70.8%.
    QCOMPARE(rowTexts(*w.MonthGrid, 2, 1, 11),
             QStringList({"2024 / 04", "960,000", "120,000", "300,000", "100,000", "320,000", "280,000", "640,000",
                          "680,000", "66.7%", "70.8%"}));
    QCOMPARE(w.MonthGrid->cellText(1, 10), QString()); // March: no sales, no rate
    w.MonthGrid->setCurrentCell(2, 1);
    // Setting the cell alone is not taken as the choice of a month; the click handler is called
    // directly, as no mouse event is sent.
    w.MonthGridClick();
    QCOMPARE(w.Label1->text(), QStringLiteral("2024年  4月"));
    KeepPicture(&w, QStringLiteral("tanarieki"));
    TPrevX canvas;
    QVERIFY(w.PrintProfitRate(canvas, PrintSettings()));
    QCOMPARE(canvas.PageCount(), 1);
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_CostOfSalesWindows::costRateWindowAndItsTabs()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    shop(t.db());
    connect(t);
    TfmTanaGenka w(*m_services);
    w.today = [] { return Today; };
    w.RefreshView();
    w.resize(1000, 600);
    w.show();
    KeepPicture(&w, QStringLiteral("tanagenka"));
    // The gap is 320,000 - 280,000 = 40,000. The last rate comes from the unrounded values: 33.33%
    // - 29.17% gives 4.2%, while subtracting the two shown rates would give 4.1%.
    QCOMPARE(rowTexts(*w.MonthGrid, 2, 8, 11), QStringList({"40,000", "33.3%", "29.2%", "4.2%"}));

    // April's loss, then the goods that use its food.
    w.MonthGrid->setCurrentCell(2, 1);
    w.TanaRateGridDblClick();
    QCOMPARE(w.PageControl1->currentIndex(), 1);
    QCOMPARE(rowTexts(*w.StrGridEx1, 1, 1, 7),
             QStringList({"A01", "牛肉", "   12 枚/箱  ", "1", "6", "700", "1,050"}));
    QCOMPARE(w.Panel7->text(), QStringLiteral("<牛肉>"));
    TPrevX ranking;
    QVERIFY(w.PrintLossRanking(ranking, PrintSettings()));
    KeepPicture(&w, QStringLiteral("tanagenka-loss"));
    // The same zoom action depends on the open tab: from the loss ranking it goes on to the goods
    // that use the chosen food.
    w.eZoomExecute();
    QCOMPARE(w.PageControl1->currentIndex(), 2);
    QVERIFY(!w.ePrint->isEnabled());
    // The goods using more of the food come first, so 102 with 2 stands above 101 with 1.
    QCOMPARE(rowTexts(*w.StrGridEx2, 1, 1, 3), QStringList({"102", "定食2", "2"}));
    QCOMPARE(rowTexts(*w.StrGridEx2, 2, 1, 3), QStringList({"101", "定食1", "1"}));
    KeepPicture(&w, QStringLiteral("tanagenka-goods"));
    // No cost-sheet window here: the zoom of a goods row opens nothing and says nothing.
    w.eZoomExecute();
    // Leaving the goods tab must undo what it set: printing is enabled again and the food's name
    // goes from the panel.
    w.PageControl1->setCurrentIndex(0);
    QVERIFY(w.ePrint->isEnabled());
    QCOMPARE(w.Panel7->text(), QString());
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_CostOfSalesWindows::emptyViewsPrintNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    // Declared before the window because the report callback below holds a reference to it.
    QString shown;
    TfmTanaGenka w(*m_services);
    // Stands in for the report preview and notes the report's name, so a report opened by mistake
    // shows up as a text in the checks below.
    w.showReport = [&](const QString &name) { shown = name; };
    w.ePrintExecute();
    QCOMPARE(m_messages->texts(), QStringList({QStringLiteral("印刷するデータはありません。")}));
    QCOMPARE(shown, QString());
    w.TanaRateGridDblClick(); // no month: an empty ranking
    QCOMPARE(w.lossRows().size(), 0);
    w.ePrintExecute();
    // The second refusal adds its own message to the first, so an empty ranking is refused just
    // like an empty month grid.
    QCOMPARE(m_messages->texts().size(), 2);
    QCOMPARE(shown, QString());
}

// The shop cleared up to 04-30 with a sale in May since: the count of 03-31 kept (with a loss line),
// April (its month after, cleared) shows nothing in either window, in the printed lists or in the
// loss ranking; May opens with no count, as before the clear.
void tst_CostOfSalesWindows::clearedMonthShowsNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    shop(t.db());
    Db &db = t.db();
    const QDate cleared(2024, 4, 30);
    // The count's lines go before its header, since the subselect finds them through the header's
    // date.
    DbQuery(db, QStringLiteral("DELETE FROM AdjuDetl WHERE ID IN (SELECT ID FROM AdjuMast WHERE AdjuDate = ?)")).bind(0, cleared).exec();
    DbQuery(db, QStringLiteral("DELETE FROM AdjuMast WHERE AdjuDate = ?")).bind(0, cleared).exec();
    DbQuery(db, QStringLiteral("DELETE FROM SaleMast WHERE SalesDate <= ?")).bind(0, cleared).exec();
    DbQuery(db, QStringLiteral("DELETE FROM SireMast WHERE SiireDate <= ?")).bind(0, cleared).exec();
    // Only the count of 03-31 is left in AdjuMast, so this SELECT yields one row and adds one loss
    // line of 1 × 700.
    DbQuery(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Difference, Number, CostPrice) "
                               "SELECT ID, 1, (SELECT MIN(ID) FROM FoodsPri), 1, 12, ? FROM AdjuMast"))
        .bind(0, Currency::fromYen(700))
        .exec();
    insert(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, JunTotal, Genka) VALUES (?, ?, ?) RETURNING ID"),
           {DbValue::param(QDate(2024, 5, 10)), DbValue::param(Currency::fromYen(50000)), DbValue::param(Currency::fromYen(20000))});
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, cleared).exec();
    connect(t);

    TfmTanaRieki profit(*m_services);
    profit.today = [] { return Today; };
    profit.RefreshView();
    profit.resize(1000, 600);
    profit.show();
    KeepPicture(&profit, QStringLiteral("tanarieki-cleared"));
    QCOMPARE(profit.months().size(), 1);
    // May has sales and a stored cost but no counts or purchases, so the four stock columns are 0
    // and the 20,000 comes from the sale alone.
    QCOMPARE(rowTexts(*profit.MonthGrid, 1, 1, 7), QStringList({"2024 / 05", "50,000", "0", "0", "0", "0", "20,000"}));
    TPrevX canvas;
    QVERIFY(profit.PrintProfitRate(canvas, PrintSettings()));
    // The printed period must start at May too, not at the month of the count that was kept.
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("期間：2024年5月～2024年5月")));
    QVERIFY(!FindText(canvas.Page(0), QStringLiteral("2024 / 04")));

    TfmTanaGenka rate(*m_services);
    rate.today = [] { return Today; };
    rate.RefreshView();
    QCOMPARE(rate.months().size(), 1);
    QCOMPARE(rate.MonthGrid->cellText(1, 1), QStringLiteral("2024 / 05"));
    rate.TanaRateGridDblClick();
    QCOMPARE(rate.lossRows().size(), 0);
    // Asked directly, past the window, since March is no longer listed there: its loss line is
    // still stored, yet the ranking leaves it out.
    QCOMPARE(LossRanking(db, 2024, 3).size(), 0);
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_CostOfSalesWindows::rebuildDialog()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The rebuild is run with stock keeping switched on, and this is stored before the session
    // connects.
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, true).exec();
    connect(t);
    TfmFoodsHistory d(*m_services);
    d.today = [] { return QDate(2024, 5, 1); };
    // Shown without exec, so the click below does all its work before the next line and the result
    // can be read straight after.
    d.show();
    KeepPicture(&d, QStringLiteral("foodshistory"));
    d.Button1->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(m_messages->texts(), QStringList({QStringLiteral("入出庫履歴（階層展開）の再処理を完了しました。")}));
    // The dialog stores its own day as the history date, which proves that the replaced clock was
    // used.
    QCOMPARE(ReadFoundInfo(t.db()).HistDate, QDate(2024, 5, 1));
}

// This main creates a full widget application, which the windows and grids above need.
QTEST_MAIN(tst_CostOfSalesWindows)
#include "tst_costofsaleswindows.moc"
