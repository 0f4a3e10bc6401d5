// The forecast window as a user meets it, offscreen with the message script: typing, saving and
// cancelling forecasts, the question on closing, a pasted column longer than the list, the
// quantities sold, a second seat's lock, and the requirement page's calculation and posting.
#include "ForecastFixture.h"
#include "GridTyping.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "analysis/ForecastStore.h"
#include "analysis/ui/PredictionWindow.h"
#include "analysis/ui/Registrations.h"
#include "analysis/ui/SuppselectDialog.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace forecastfix;

namespace {

// A Wednesday. open() makes it the first day of the shown week, so in the tests below grid column
// 4 is May 1 and column 5 is May 2, and the one forecast that fill() stores lies under column 4.
const QDate May1(2024, 5, 1);

// Opens the cell's editor, replaces its whole text and commits it. setText() sends no key events,
// so the path of single keystrokes is not run here. A failed QVERIFY returns from this helper
// only; the calling test runs on.
void typeCell(StringGrid *grid, int row, int col, const QString &text)
{
    QVERIFY(grid->editCell(row, col));
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    QVERIFY(editor);
    editor->setText(text);
    QVERIFY(grid->commitEditor());
}

// Gives one text per stored row, such as "2024-05-01 1 4" for date, CostNo and number. The tests
// compare the whole list, so a row too many fails as much as a wrong figure.
QStringList storedForecasts(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT Date, CostNo, Number FROM Predicti ORDER BY Date, CostNo"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2 %3").arg(q.date(0).toString(Qt::ISODate)).arg(q.integer(1)).arg(q.real(2));
    return out;
}

} // namespace

// The tests keep their TestDatabase and window as locals and share the members below through
// init() and cleanup(). A test that opens the window calls fill(), connect() and open() in this
// order: the rows are stored on the test's own connection before the data module connects and the
// window reads them. The window is destroyed when the test function returns, before cleanup()
// resets the services it was built on.
class tst_PredictionWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    // Global rows: each test function runs once for every engine row, also registered(), which
    // does not fetch the engine.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void registered();
    void typeSaveAndCancel();
    void closingAsks_data();
    void closingAsks();
    void refusedCellStopsTheWork_data();
    void refusedCellStopsTheWork();
    void pasteLongerThanTheList();
    void salesCountsIntoTheFirstDay();
    void secondSeatKeepsTypingOff();
    void calculateAndPost();
    void calculateWithoutForecasts();
    void pricesShowThousands();
    void postingStoppedAtTheStockTakeSaysNoMore();

private:
    void connect(TestDatabase &t);
    // Two menu items (CostNo 1 and 2) with forecasts of May 1 for the first.
    void fill(Db &db);
    std::unique_ptr<TfmPrediction> open();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    // Numbers that fill() gets back from the fixture. Expected texts are built from them, so no
    // test relies on their values; they are 0 until fill() has run.
    int m_goods[2] = {0, 0};
    int m_food = 0;
    qint64 m_supplier = 0;
};

// A fresh set for each data row, so messages and scripted answers do not pass from one row to the
// next. m_services is built on *m_dm and must come after it.
void tst_PredictionWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_PredictionWindow::cleanup()
{
    // The reverse order of init(): what was built on the data module goes before it.
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_PredictionWindow::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

// The two goods differ: the first has a recipe (0.5 of 玉ねぎ) and a forecast of 4 on May 1, the
// second has neither. So the requirement page gets a single material line, and a figure typed for
// the second goods adds a row where one typed for the first replaces or deletes one.
void tst_PredictionWindow::fill(Db &db)
{
    Kitchen k{db};
    MT_TRY({
        k.menuClass(QStringLiteral("01"), QStringLiteral("丼"));
        m_supplier = k.supplier(QStringLiteral("八百屋"), 1);
        m_food = k.food(QStringLiteral("玉ねぎ"), 2, m_supplier, "100", ledgerfix::Standard, false, 0);
        m_goods[0] = k.goods(QStringLiteral("親子丼"), 11);
        m_goods[1] = k.goods(QStringLiteral("カツ丼"), 12);
        k.recipe(m_goods[0], 1, m_food, QStringLiteral("0.5"));
        k.forecast(May1, m_goods[0], 4);
        DbQuery(db, QStringLiteral("INSERT INTO tenki (Adate, tenki) VALUES (?, 1), (?, 13)")).bind(0, May1).bind(1, May1.addDays(1)).exec();
    });
}

std::unique_ptr<TfmPrediction> tst_PredictionWindow::open()
{
    auto w = std::make_unique<TfmPrediction>(*m_services);
    w->resize(1200, 600);
    w->show();
    // Set after show(), so the week changes on a window that is already up. The grid places used
    // by the tests hold from here on.
    w->YosouDate->setDate(May1);
    return w;
}

void tst_PredictionWindow::registered()
{
    WindowRegistry registry;
    RegisterAnalysisWindows(registry);
    QVERIFY(registry.has(QStringLiteral("TfmPrediction")));
}

// The week from the picked day with the stored forecast; a typed cell is pending until 保存, which
// stores it; ｷｬﾝｾﾙ drops a typed change and shows the stored figure again.
void tst_PredictionWindow::typeSaveAndCancel()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    connect(t);
    auto w = open();
    StringGrid *g = w->PredGrid1;
    QCOMPARE(w->goodsCount(), 2);
    // Five rows for two goods: rows 0 to 2 are head rows, rows 3 and 4 the goods. Column 2 has the
    // name, column 3 the price, and the days start at column 4.
    QCOMPARE(g->rowCount(), 5);
    QCOMPARE(g->cellText(3, 2), QStringLiteral("親子丼"));
    QCOMPARE(g->cellText(1, 4), QStringLiteral("2024/05/01"));
    QCOMPARE(g->columnSpec(4).title, QStringLiteral("水"));
    QCOMPARE(g->cellText(3, 4), QStringLiteral("4"));
    QVERIFY(!w->ePost->isEnabled());
    typeCell(g, 4, 5, QStringLiteral("7"));
    // A 0 over the stored 4 is an edit of its own: the save deletes that row, so only the 7 is
    // left in the table afterwards.
    typeCell(g, 3, 4, QStringLiteral("0"));
    QVERIFY(w->ePost->isEnabled());
    QVERIFY(w->edits()->hasPending());
    KeepPicture(w.get(), QStringLiteral("forecast"));
    // Typed figures live in edits() alone until the save, so the table still holds the old 4.
    MT_TRY(QCOMPARE(storedForecasts(t.db()), QStringList{QStringLiteral("2024-05-01 %1 4").arg(m_goods[0])}));
    w->ePost->trigger();
    MT_TRY(QCOMPARE(storedForecasts(t.db()), QStringList{QStringLiteral("2024-05-02 %1 7").arg(m_goods[1])}));
    QVERIFY(!w->ePost->isEnabled());
    // The save gives the lock back as well; kept, it would shut out a second seat, as in
    // secondSeatKeepsTypingOff().
    QVERIFY(!w->edits()->locked());

    typeCell(g, 4, 5, QStringLiteral("9"));
    QVERIFY(w->eCancel->isEnabled());
    w->eCancel->trigger();
    // 7 is the figure just saved, not the empty cell of the start: cancelling goes back to what is
    // stored now.
    QCOMPARE(g->cellText(4, 5), QStringLiteral("7"));
    QVERIFY(!w->edits()->locked());
    QVERIFY(m_messages->texts().isEmpty());
}

// The column "stored" is the number alone; closingAsks() puts the date and CostNo before it. In
// the last row nothing is typed, so its Ok is not handed to the messages.
void tst_PredictionWindow::closingAsks_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<QString>("stored");
    QTest::newRow("yes saves") << true << MsgAnswer::Yes << "6";
    QTest::newRow("no drops") << true << MsgAnswer::No << "4";
    QTest::newRow("locked, nothing pending: no question") << false << MsgAnswer::Ok << "4";
}

// Closing with pending forecasts asks "編集中のデータを保存しますか？"; without any the window closes at
// once, also while it holds the lock.
void tst_PredictionWindow::closingAsks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, typed);
    QFETCH(MsgAnswer, answer);
    QFETCH(QString, stored);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    connect(t);
    auto w = open();
    if (typed) {
        typeCell(w->PredGrid1, 3, 4, QStringLiteral("6"));
        m_messages->answer(answer);
    } else {
        QVERIFY(w->LockForecasts());
    }
    QVERIFY(w->close());
    QCOMPARE(m_messages->texts(), typed ? QStringList{QStringLiteral("編集中のデータを保存しますか？")} : QStringList());
    MT_TRY(QCOMPARE(storedForecasts(t.db()), QStringList{QStringLiteral("2024-05-01 %1 ").arg(m_goods[0]) + stored}));
    // w still owns the window after close(), so it is the closing that released the lock and not
    // the destructor.
    QVERIFY(!w->edits()->locked());
}

void tst_PredictionWindow::refusedCellStopsTheWork_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("save") << "save";
    QTest::newRow("click on another cell, then save") << "click";
    QTest::newRow("close, はい") << "close";
    QTest::newRow("the requirements page") << "page";
}

// 1,5 typed over a forecast of 4 while another forecast waits to be saved: the save, the close
// answered はい and the move to the requirements page are refused with the reason, once; nothing is
// stored (never the old 4 in its place); corrected, the save stores it.
void tst_PredictionWindow::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, way);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    connect(t);
    auto w = open();
    StringGrid *g = w->PredGrid1;
    // A valid pending forecast has to exist, or ePost would stay disabled. It also shows that one
    // refused cell holds back the other edits.
    typeCell(g, 4, 5, QStringLiteral("7"));
    QVERIFY(w->edits()->hasPending());
    // Taken after the first cell is typed, so whatever that step wrote is in both dumps and the
    // compare below sees only what the refused action changed.
    const QStringList before = DumpDatabase(t.db());
    QLineEdit *line = TypeIntoCell(g, 3, 4, QStringLiteral("1,5"));
    QVERIFY(line);
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    if (way == u"save") {
        w->ePost->trigger();
    } else if (way == u"click") {
        ClickCell(g, 4, 4);
        w->ePost->trigger();
    } else if (way == u"close") {
        QVERIFY(!w->close());
    } else {
        w->PageControl1->setCurrentIndex(1);
    }
    // The last argument is the line as the user counts it: with three fixed rows, grid row 3 gives
    // 3 - 3 + 1 = 1.
    const QString message = TypedRefusalMessage(g->columnSpec(4).title, QStringLiteral("1,5"),
                                                CharacterRefusalText(QStringLiteral(","), KeyFilters::Decimal),
                                                3 - g->fixedRows() + 1);
    // The message may come from a queued event, hence the waiting compare; the second one after
    // processEvents() catches a repeat that arrives later. The list is the refusal alone in all
    // four ways, so for the close the question on saving is not in it.
    QTRY_COMPARE(m_messages->texts(), QStringList{message});
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(DumpDatabase(t.db()), before);
    QVERIFY(w->isVisible());
    QCOMPARE(w->PageControl1->currentIndex(), 0);
    QVERIFY(g->openEditor());
    QCOMPARE(line->text(), QStringLiteral("1,5"));
    QCOMPARE(g->cellText(3, 4), QStringLiteral("4"));
    line->selectAll();
    // Typing over the selection turns "1,5" into "5". No commit is called here: the save itself
    // has to take the text from the open editor.
    QTest::keyClicks(line, QStringLiteral("5"));
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    MT_TRY(QCOMPARE(storedForecasts(t.db()), (QStringList{QStringLiteral("2024-05-01 %1 5").arg(m_goods[0]),
                                                         QStringLiteral("2024-05-02 %1 7").arg(m_goods[1])})));
}

// Lines past the last goods row are left out; "x" writes 0 and deletes.
void tst_PredictionWindow::pasteLongerThanTheList()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    connect(t);
    auto w = open();
    w->PredGrid1->setCurrentCell(3, 4);
    // Four lines for two goods, starting at row 3: "x" goes to row 3, 5 to row 4, and 8 and 9 find
    // no row. That makes two edits, a 0 over the stored 4 and a new 5.
    QApplication::clipboard()->setText(QStringLiteral("x\n5\n8\n9\n"));
    w->PasteColumn();
    QCOMPARE(w->PredGrid1->cellText(3, 4), QStringLiteral("0"));
    QCOMPARE(w->PredGrid1->cellText(4, 4), QStringLiteral("5"));
    QCOMPARE(w->edits()->pendingCount(), 2);
    w->ePost->trigger();
    MT_TRY(QCOMPARE(storedForecasts(t.db()), QStringList{QStringLiteral("2024-05-01 %1 5").arg(m_goods[1])}));
    // The copy gives the column back, one line per goods row.
    w->CopyColumn();
    // The first line is empty, since the 0 was saved as no row at all.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\n5\n"));
    w->ClearColumn();
    w->ePost->trigger();
    MT_TRY(QCOMPARE(storedForecasts(t.db()), QStringList()));
}

// The goods lines sold on the day go into the first day's column.
void tst_PredictionWindow::salesCountsIntoTheFirstDay()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    MT_TRY({
        const qint64 id = insertReturning(t.db(), QStringLiteral("INSERT INTO SaleMast (SalesDate) VALUES (?) RETURNING ID"),
                                          {DbValue::param(QDate(2024, 4, 24))});
        DbQuery(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number) VALUES (?, 1, ?, 13)"))
            .bind(0, id)
            .bind(1, m_goods[1])
            .exec();
    });
    connect(t);
    auto w = open();
    w->SaleDate->setDate(QDate(2024, 4, 24));
    w->SpeedButton3->click();
    // The first goods was not sold on April 24, so its 4 stays and is no edit; just the 13 of the
    // second one is pending.
    QCOMPARE(w->PredGrid1->cellText(3, 4), QStringLiteral("4"));
    QCOMPARE(w->PredGrid1->cellText(4, 4), QStringLiteral("13"));
    QCOMPARE(w->edits()->pendingCount(), 1);
}

// Another seat holds the lock: nothing is pending and the cells show the stored forecasts again.
void tst_PredictionWindow::secondSeatKeepsTypingOff()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    std::unique_ptr<Db> other = t.connect();
    ForecastEdits seat(*other);
    MT_TRY(QCOMPARE(seat.lock(), ForecastEdits::LockResult::Taken));
    connect(t);
    auto w = open();
    // typeCell() still requires commitEditor() to succeed: a refused lock drops the figure, but
    // the commit itself reports no failure.
    typeCell(w->PredGrid1, 4, 4, QStringLiteral("3"));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("別のユーザーがこのページを編集中です。")});
    QVERIFY(!w->edits()->hasPending());
    QVERIFY(!w->ePost->isEnabled());
    QCOMPARE(w->PredGrid1->cellText(4, 4), QString());
    QCOMPARE(w->PredGrid1->cellText(3, 4), QStringLiteral("4"));
    QVERIFY(w->close());
}

// 計算開始 fills the requirement; 仕入伝票へ転記 asks for the suppliers and posts one slip.
void tst_PredictionWindow::calculateAndPost()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    connect(t);
    auto w = open();
    w->PageControl1->setCurrentIndex(1);
    QCOMPARE(w->FoodsDate1->date(), May1);
    w->Action1->trigger();
    StringGrid *g = w->PredGrid2;
    QCOMPARE(g->rowCount(), 2);
    QCOMPARE(g->cellText(1, 1), QStringLiteral("玉ねぎ"));
    QCOMPARE(g->cellText(1, 7), QStringLiteral("1.000"));
    QCOMPARE(g->cellText(1, TfmPrediction::OrderCol), QStringLiteral("1"));
    QVERIFY(g->isEnabled());
    KeepPicture(w.get(), QStringLiteral("requirement"));
    // 3 over the calculated 1, so the quantity on the slip tells which of the two was posted.
    typeCell(g, 1, TfmPrediction::OrderCol, QStringLiteral("3"));
    int shown = 0;
    QDate offered;
    QList<qint64> ticked, afterClear;
    // Takes the place of the modal loop, which would wait for a user. The cast to a reference
    // throws std::bad_cast if another dialog is passed.
    w->runDialog = [&](QDialog &d) -> int {
        auto &dialog = dynamic_cast<TfmSuppselect &>(d);
        ++shown;
        KeepPicture(&dialog, QStringLiteral("suppselect"));
        offered = dialog.HachuDate->date();
        ticked = dialog.tickedSuppliers();
        dialog.Button3Click();
        afterClear = dialog.tickedSuppliers();
        // The first call cleared the ticks, this one sets them again; left cleared, the accepted
        // dialog would name no supplier to post for.
        dialog.Button3Click();
        // Another day than the one offered, so the slip's HachuDate shows that the dialog's date
        // is used.
        dialog.HachuDate->setDate(QDate(2024, 5, 2));
        return QDialog::Accepted;
    };
    w->Action2->trigger();
    QCOMPARE(shown, 1);
    QCOMPARE(offered, May1);
    QCOMPARE(ticked, QList<qint64>{m_supplier});
    QCOMPARE(afterClear, QList<qint64>());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("1 件 仕入伝票に転記しました。")});
    DbQuery q(t.db(), QStringLiteral("SELECT M.HachuDate, D.Number FROM SireMast M JOIN SireDetl D ON D.ID = M.ID"));
    QVERIFY(q.first());
    QCOMPARE(q.date(0), QDate(2024, 5, 2));
    QCOMPARE(q.real(1), 3.0);

    // Without a quantity above 0 nothing is asked.
    m_messages->clear();
    typeCell(g, 1, TfmPrediction::OrderCol, QStringLiteral("0"));
    w->Action2->trigger();
    QCOMPARE(shown, 1);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("仕入伝票に転記する発注材料はありません。")});
}

void tst_PredictionWindow::calculateWithoutForecasts()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    connect(t);
    auto w = open();
    w->PageControl1->setCurrentIndex(1);
    w->FoodsDate1->setDate(QDate(2024, 6, 1));
    w->Action1->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("販売予測数の入力が必要です。")});
    QVERIFY(!w->PredGrid2->isEnabled());
    // The same two rows as with one calculated material, so isEnabled() is what tells the two
    // states apart.
    QCOMPARE(w->PredGrid2->rowCount(), 2);
}

// The selling prices read like the other money columns.
void tst_PredictionWindow::pricesShowThousands()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    MT_TRY(DbQuery(t.db(), QStringLiteral("UPDATE CostMast SET Price = ? WHERE CostNo = ?")).bind(0, yen("1200")).bind(1, m_goods[0]).exec());
    connect(t);
    auto w = open();
    QCOMPARE(w->PredGrid1->cellText(3, 2), QStringLiteral("親子丼"));
    QCOMPARE(w->PredGrid1->fixedCellText(3, 3), QStringLiteral("1,200"));
    QCOMPARE(w->PredGrid1->fixedCellText(4, 3), QStringLiteral("800"));
}

// A later stock-take answered No stops the posting: no slip, and nothing said after the question.
void tst_PredictionWindow::postingStoppedAtTheStockTakeSaysNoMore()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    // A stock-take on May 2, one day later than the order date of May 1 that the dialog offers and
    // the lambda below leaves alone.
    MT_TRY(DbQuery(t.db(), QStringLiteral("INSERT INTO AdjuMast (AdjuDate) VALUES (?)")).bind(0, May1.addDays(1)).exec());
    connect(t);
    auto w = open();
    w->PageControl1->setCurrentIndex(1);
    w->Action1->trigger();
    typeCell(w->PredGrid2, 1, TfmPrediction::OrderCol, QStringLiteral("3"));
    w->runDialog = [](QDialog &) { return int(QDialog::Accepted); };
    m_messages->clear();
    m_messages->answer(MsgAnswer::No);
    w->Action2->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("2024/05/02 に棚卸しが行われています。よろしいですか？")});
    MT_TRY(QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SireMast")).toInt(), 0));
}

// Builds the QApplication that the widgets need and runs the class. The moc file is included after
// it because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(tst_PredictionWindow)
#include "tst_predictionwindow.moc"
