// The stock inquiry window offscreen on both engines: each tab refreshed from the journal, the
// history without any food, printing with nothing shown, and the lists drawn from the grids.
#include "../print/PageItems.h"
#include "KeepPicture.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/Tax.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "ledger/StockJournal.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"
#include "stock/ui/StockInquiryWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>

// Drives the real inquiry window against a temporary database and checks what a user would see in
// its grids, status text, messages and printed pages. Each test fills the food register and
// journal as it needs, points the data module at that database with connect(), and only then opens
// the window, which works through the shared Services. A tab is tested by selecting it, setting
// its dates and calling RefreshView(), because the grids and prints are compared after that
// refresh. init() and cleanup() rebuild the messages, data module and services around every test,
// so settings and recorded messages do not carry over in these objects.
class tst_StockInquiryWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These are global data rows: Qt Test runs every test slot once per row, and each slot reads
    // its engine with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void threeTabsFromTheJournal();
    void historyWithoutAnyFood();
    void caseLayoutTitleLikeTheOthers();
    void longUnitsShowWhole();

private:
    // Inside this class the name hides QObject::connect, so a signal connection made here would
    // have to be written with the qualified name.
    void connect(TestDatabase &t);
    std::unique_ptr<TfmStock> open();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

// Inserts one food and returns its new ID, or 0 if no row comes back. The price is fixed at 1000
// yen with tax included in the standard class, and the amounts expected below rest on that.
int addFood(Db &db, const QString &no, const QString &name, double contents, const QString &unit = QStringLiteral("g"),
            const QString &purchaseUnit = QStringLiteral("袋"))
{
    DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, TaxChk, "
                                 "Taxation) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
    q.bind(0, no).bind(1, name).bind(2, contents).bind(3, unit).bind(4, purchaseUnit).bind(5, Currency::fromYen(1000))
        .bind(6, true).bind(7, QString::fromUtf16(TaxClassStandard));
    return q.first() ? q.integer(0) : 0;
}

// Builds a single journal row. Quantities are in content units, not purchase units: 3000 means
// 3000 g, which is 3 bags of 1000 g. ItemNo is fixed at 1, so two of these rows belong under
// different slip numbers.
StockMove move(int foodsId, double in, double out, const QDate &date, qint64 cardNo)
{
    StockMove m;
    m.ItemNo = 1;
    m.FoodsID = foodsId;
    m.NumberL = in;
    m.NumberR = out;
    m.OutInFlag = true;
    m.WillDate = m.DueDate = date;
    m.CardNo = cardNo;
    return m;
}

} // namespace

void tst_StockInquiryWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_StockInquiryWindow::cleanup()
{
    // Torn down in the reverse order of init(): the services were built on the data module, so
    // they go before it.
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

// Must run before open(). It stays a void function because QVERIFY leaves a failing function with
// a plain return.
void tst_StockInquiryWindow::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

std::unique_ptr<TfmStock> tst_StockInquiryWindow::open()
{
    auto w = std::make_unique<TfmStock>(*m_services);
    // The unique_ptr owns the window. With delete-on-close set, close() would free it and the
    // pointer would free it a second time.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1000, 640);
    w->show();
    return w;
}

void tst_StockInquiryWindow::threeTabsFromTheJournal()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int f = addFood(t.db(), QStringLiteral("A01"), QStringLiteral("牛肉"), 1000);
    const QString inOut = QString::fromUtf16(StockMoveKind::InOut);
    AddStockMoves(t.db(), inOut, 1, {move(f, 3000, 0, QDate(2024, 4, 1), 1)});
    AddStockMoves(t.db(), inOut, 2, {move(f, 0, 950, QDate(2024, 4, 5), 2)});
    connect(t);
    auto w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("在庫管理"));
    QCOMPARE(w->PageControl1->tabText(2), QStringLiteral("入出庫明細表"));

    // 在庫一覧表 at 04-10.
    w->ShowTab(0);
    QVERIFY(!w->Action1->isEnabled());
    w->StartDate->setDate(QDate(2024, 4, 10));
    w->RefreshView(0);
    QCOMPARE(w->StockGrid1->cellText(1, 2), QStringLiteral("牛肉"));
    QCOMPARE(w->StockGrid1->cellText(1, 4), QStringLiteral("2.05"));
    // 3000 - 950 = 2050 g, or 2.05 bags. 1000 yen with tax is 909 net, and 909 x 2.05 = 1863.45
    // gives 1863. With a single food, the total below is the same figure.
    QCOMPARE(w->StockGrid1->cellText(1, 6), QStringLiteral("1863"));
    QCOMPARE(w->StrGridEx1->cellText(0, 6), QStringLiteral("1863"));
    QCOMPARE(w->statusText(0), QStringLiteral("2024/04/10 現在の在庫数を表示しています。"));
    TPrevX canvas;
    QVERIFY(w->PrintStockList(canvas, PrintSettings()));
    QCOMPARE(canvas.PageCount(), 1);

    // 入出庫一覧表 for 04-02 to 04-10: its own dates; the stock list's date stays.
    w->ShowTab(1);
    QVERIFY(w->Action1->isEnabled());
    w->StartDate->setDate(QDate(2024, 4, 2));
    w->EndDate->setDate(QDate(2024, 4, 10));
    w->RefreshView(0);
    // The receipt of 04-01 lies before the period, so it appears as the opening 3 bags and not as
    // an entry: 3 + 0 - 0.95 = 2.05.
    QCOMPARE(w->StockGrid2->rowTexts(1).mid(2, 6),
             (QStringList{"牛肉", " 1000 g/袋    ", "3", "0", "0.95", "2.05"}));
    QCOMPARE(w->lineCount(1), 1);
    QVERIFY(w->PrintInOutList(canvas, PrintSettings()));

    // 入出庫明細表 of the one food.
    w->ShowTab(2);
    w->StartDate->setDate(QDate(2024, 4, 1));
    w->EndDate->setDate(QDate(2024, 4, 30));
    w->RefreshView(0);
    QCOMPARE(w->DBComb_Foods->currentText(), QStringLiteral("牛肉"));
    QCOMPARE(w->StockGrid3->cellText(1, 4), QStringLiteral("繰越"));
    // Row 1 is the carried-over line and the receipt of 04-01 comes before this one, so the issue
    // of 04-05 stands in row 3. The "2" is the card number given to move().
    QCOMPARE(w->StockGrid3->rowTexts(3).mid(1), (QStringList{"2024/04/05", "入出", "2", "", "0", "0.95", "2.05"}));
    QCOMPARE(w->StrGridEx2->cellText(0, 7), QStringLiteral("2.05"));
    QVERIFY(w->PrintInOutDetail(canvas, PrintSettings()));
    QCOMPARE(canvas.Title, QStringLiteral("入出庫明細表"));

    // Back on the first tab: its own date again.
    w->PageControl1->setCurrentIndex(0);
    // The other two tabs have since put 04-02 and 04-01 into this same date field, so 04-10 can
    // only return if the window keeps a date per tab.
    QCOMPARE(w->StartDate->date(), QDate(2024, 4, 10));
    QVERIFY(w->EndDate->isHidden());
    QVERIFY(m_messages->messages().empty());

    // The price basis is kept for the next session.
    w->ComboBox3->setCurrentIndex(StockPriceLast);
    // The setting is checked after close(). The second window shares the same data module, and so
    // the same settings.
    QVERIFY(w->close());
    QCOMPARE(m_dm->ini().readInteger(QStringLiteral("StockData"), QStringLiteral("CostPrice"), 0), StockPriceLast);
    auto again = open();
    QCOMPARE(again->ComboBox3->currentText(), QStringLiteral("最終仕入単価"));
}

// With an empty food register the history asks for a food and changes nothing; a print with
// nothing shown is refused.
void tst_StockInquiryWindow::historyWithoutAnyFood()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    auto w = open();
    w->PageControl1->setCurrentIndex(2);
    // A marker text, so that a refused refresh which still cleared or refilled the grid would be
    // noticed.
    w->StockGrid3->setCellText(1, 4, QStringLiteral("前の結果"));
    w->RefreshView(0);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("材料名を選択して下さい。")});
    QCOMPARE(w->StockGrid3->cellText(1, 4), QStringLiteral("前の結果"));
    QVERIFY(!m_dm->flags.DatabaseOpening);

    // Drops the message about the missing food, since the next comparison expects the print
    // refusal alone.
    m_messages->clear();
    w->PageControl1->setCurrentIndex(1);
    w->ePrint->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("印刷するデータはありません。")});
}

// With whole and loose units "在庫数" stands once over both columns, drawn like every other title:
// the same colours, centred over the two.
void tst_StockInquiryWindow::caseLayoutTitleLikeTheOthers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    // Written before open(), so the window already finds the setting when it is built.
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), 1);
    auto w = open();
    StringGrid *g = w->StockGrid1;
    QCOMPARE(g->fixedCellText(0, 4), QStringLiteral("在庫数"));
    QCOMPARE(g->fixedCellText(0, 5), QString());
    // Lets pending layout and paint events run before the header is captured.
    QCoreApplication::processEvents();
    QHeaderView *titles = g->horizontalHeader();
    const QImage picture = titles->grab().toImage();
    // Takes the colour at half the header's height, dx pixels to the right of the column's left
    // edge.
    const auto at = [&](int col, int dx) {
        return picture.pixelColor(titles->sectionViewportPosition(col) + dx, titles->height() / 2);
    };
    // Both probes sit near the outer edges of the joined title, clear of the centred text, so they
    // compare background with background: the left end of column 4 and the right end of column 5
    // against an ordinary title.
    QCOMPARE(at(4, 2), at(2, 2));
    QCOMPARE(at(5, g->colWidth(5) - 3), at(2, 2));
    QVERIFY(KeepPicture(w.get(), QStringLiteral("stock-caselayout")));
}

// "12 本/ケース" shows whole in the two lists and in their prints (the contents give up places of
// their padding to the units), in a window of 1024 x 768 and a larger one.
void tst_StockInquiryWindow::longUnitsShowWhole()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int f = addFood(t.db(), QStringLiteral("B01"), QStringLiteral("瓶ビール"), 12, QStringLiteral("本"),
                          QStringLiteral("ケース"));
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::InOut), 1, {move(f, 30, 0, QDate(2024, 4, 1), 1)});
    connect(t);
    auto w = open();
    const QString shown = QStringLiteral(" 12 本/ケース  ");
    // The printed text is searched for without the trailing padding that the grid cell carries.
    const QString printed = QStringLiteral(" 12 本/ケース");
    for (const QSize size : {QSize(1024, 768), QSize(1400, 900)}) {
        w->resize(size);
        w->ShowTab(0);
        w->StartDate->setDate(QDate(2024, 4, 10));
        w->RefreshView(0);
        QCOMPARE(w->StockGrid1->cellText(1, 3), shown);
        // The column width is only meaningful once the resize has been processed.
        QCoreApplication::processEvents();
        // A column without a font of its own is measured with the grid's font.
        const QFontMetrics metrics(w->StockGrid1->columnSpec(3).font.value_or(w->StockGrid1->font()));
        QVERIFY(w->StockGrid1->colWidth(3) > metrics.horizontalAdvance(shown.trimmed()));
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QVERIFY(KeepPicture(w.get(), QStringLiteral("stocklist-units-") + sizeName));
        TPrevX list;
        QVERIFY(w->PrintStockList(list, PrintSettings()));
        QVERIFY2(FindText(list.Page(0), printed), qPrintable(PageTexts(list.Page(0)).join(u'|')));
        QVERIFY(KeepReport(list, QStringLiteral("stocklist-units")));

        // The dates are set again on each pass because the two lists keep separate ones.
        w->ShowTab(1);
        w->StartDate->setDate(QDate(2024, 4, 1));
        w->EndDate->setDate(QDate(2024, 4, 30));
        w->RefreshView(0);
        QCOMPARE(w->StockGrid2->cellText(1, 3), shown);
        QVERIFY(KeepPicture(w.get(), QStringLiteral("inoutlist-units-") + sizeName));
        TPrevX inOut;
        QVERIFY(w->PrintInOutList(inOut, PrintSettings()));
        QVERIFY2(FindText(inOut.Page(0), printed), qPrintable(PageTexts(inOut.Page(0)).join(u'|')));
        QVERIFY(KeepReport(inOut, QStringLiteral("inoutlist-units")));
    }
}

// The window needs a full widget application, which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(tst_StockInquiryWindow)
#include "tst_stockinquirywindow.moc"
