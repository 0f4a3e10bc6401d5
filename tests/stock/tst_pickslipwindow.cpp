// The in/out slip window offscreen with the message script, on both engines: a slip typed through
// the grid is stored and shown again, a typed code that finds no food, a quantity that is no number,
// the copy of a shown slip, the bulk fill and the food list's class filter.
#include "SlipWindowChecks.h"
#include "KeepPicture.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "ledger/StockJournal.h"
#include "masters/ui/FoodListPanel.h"
#include "stock/ui/PickSlipWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

// Each test builds its own TestDatabase on the engine of the current global row, adds foods to it,
// calls connect() and then open(), and drives the window through its actions and typeCell(). What
// was stored is read back with SQL on t.db(), not through the window. In the tests the database is
// declared before the window, so the window is destroyed first, and cleanup() runs after both are
// gone.
class tst_PickSlipWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: every test function runs once per engine row and reads it with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void enterSaveReopen();
    void unknownCodePutsTheRowBack();
    void quantityThatIsNoNumberIsRefused();
    void copyNewOfTheShownSlip();
    void bulkFillGrowsTheGrid();
    void classFilterNarrowsTheFoodList();
    void headerDateAndLongUnits();
    // These are local rows on top of the global ones, so the test runs once for each pair of
    // engine and way.
    void refusedCellStopsTheWork_data() { SlipWindowChecks::AddWays(); }
    void refusedCellStopsTheWork();

private:
    // The name hides QObject::connect inside this class; a signal connection made here has to be
    // written with the QObject:: qualifier.
    void connect(TestDatabase &t);
    // The caller owns the window and has to let it go before cleanup() resets the services it was
    // built on.
    std::unique_ptr<TfmPickSlip> open();

    // Declared in the order init() builds them, so that plain destruction also takes them down in
    // reverse, the services before the data module.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

// Returns the new row's ID, or 0 when the insert gives no row back. The tests type this ID into
// the code column; FoodsNo, such as A01, is not what the grid looks up.
int addFood(Db &db, const QString &no, const QString &name, double contents, const QString &cls = QString(),
            bool marked = false, const QString &unit = QStringLiteral("g"), const QString &purchaseUnit = QStringLiteral("袋"))
{
    // RETURNING hands back the generated ID in the same statement on both engines, so no
    // engine-specific call for the last ID is needed.
    DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, ClsLCode, MarkFlg0) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
    q.bind(0, no).bind(1, name).bind(2, contents).bind(3, unit).bind(4, purchaseUnit).bind(5, cls).bind(6, marked);
    return q.first() ? q.integer(0) : 0;
}

// Opens the cell's editor, puts the whole text in at once and commits. The checks are Qt Test
// macros, which return from this helper but not from its caller: after a failure here the test is
// marked failed and still runs on to its next line.
void typeCell(StringGrid *grid, int row, int col, const QString &text)
{
    QVERIFY(grid->editCell(row, col));
    // A column's editor may be a combo box or a line edit. Both setters replace the text without
    // key events, so a text that the keyboard filter would stop, such as "1,5", still reaches the
    // commit.
    if (auto *list = qobject_cast<QComboBox *>(grid->openEditor()))
        list->setEditText(text);
    else if (auto *editor = qobject_cast<QLineEdit *>(grid->openEditor()))
        editor->setText(text);
    else
        QFAIL("no text editor");
    // A text the cell refuses stays in its open editor, with the reason.
    (void)grid->commitEditor();
}

// For statements that give one number. No row gives -1, so a missing result can't pass for a count
// of 0.
qint64 count(Db &db, const QString &sql)
{
    DbQuery q(db, sql);
    return q.first() ? q.int64(0) : -1;
}

} // namespace

void tst_PickSlipWindow::init()
{
    // Built anew for each test row, so texts() starts empty and a test can compare the whole list
    // with what it expects.
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_PickSlipWindow::cleanup()
{
    // Reverse of init(): Services was built on *m_dm and must go before it.
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_PickSlipWindow::connect(TestDatabase &t)
{
    // The session has to point at the test's database before connectDatabase() opens it. StockFlg
    // is then set straight through t.db(), before open() builds a window.
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET StockFlg = 1")).exec();
}

std::unique_ptr<TfmPickSlip> tst_PickSlipWindow::open()
{
    auto w = std::make_unique<TfmPickSlip>(*m_services);
    w->resize(1100, 680);
    // Shown because a widget in a hidden window can't take the keyboard focus, which
    // headerDateAndLongUnits needs.
    w->show();
    return w;
}

// 新規, a counterpart, food 1 in row 1 with 1.5 in, food 2 in row 3 with 2 out and a note; 保存
// stores exactly those rows and their journal rows; the list and the slip page show it again.
void tst_PickSlipWindow::enterSaveReopen()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The contents differ on purpose: 1000 to a bag for the first food and 1 for the second, so
    // the journal figures below show whether the quantity was multiplied.
    const int f = addFood(t.db(), QStringLiteral("A01"), QStringLiteral("牛肉"), 1000);
    const int g = addFood(t.db(), QStringLiteral("A02"), QStringLiteral("玉ねぎ"), 1);
    connect(t);
    auto w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("入出庫伝票"));
    QCOMPARE(w->PageControl1->tabText(0), QStringLiteral("一覧表"));
    QCOMPARE(w->PageControl1->tabText(1), QStringLiteral("伝票"));
    QCOMPARE(w->PickSlipGrid->colCount(), 11);
    QCOMPARE(w->PickSlipGrid->rowCount(), TfmPickSlip::GridRows);
    // With no slip stored there is nothing to show, so the slip page stays disabled until eAdd
    // starts one.
    QVERIFY(!w->DetailPage->isEnabled());
    QCOMPARE(w->DBComboBox3->count(), 8);
    QCOMPARE(w->DBComboBox3->itemText(0), QStringLiteral("期間償却品"));

    w->eAdd->trigger();
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->PageControl1->currentWidget(), w->DetailPage);
    QCOMPARE(w->NyukoDate->date(), QDate::currentDate());
    // A fixed date in place of today's, so that the reopened slip can be compared with a known
    // value.
    w->NyukoDate->setDate(QDate(2024, 4, 10));
    w->DBComboBox3->setEditText(QStringLiteral("店舗移動"));
    // A quantity has nowhere to go on a row without a food.
    QVERIFY(!w->PickSlipGrid->canEditCell(1, TfmPickSlip::cIn));
    typeCell(w->PickSlipGrid, 1, TfmPickSlip::cCode, QString::number(f));
    // The code alone fills the name, contents and unit from the food's record. The contents text
    // is padded with blanks, which are part of the compared value.
    QCOMPARE(w->PickSlipGrid->cellText(1, TfmPickSlip::cName), QStringLiteral("牛肉"));
    QCOMPARE(w->PickSlipGrid->cellText(1, TfmPickSlip::cContents), QStringLiteral("  1000 g   "));
    QCOMPARE(w->PickSlipGrid->cellText(1, TfmPickSlip::cUnit), QStringLiteral("袋"));
    typeCell(w->PickSlipGrid, 1, TfmPickSlip::cIn, QStringLiteral("1.5"));
    typeCell(w->PickSlipGrid, 3, TfmPickSlip::cCode, QString::number(g));
    typeCell(w->PickSlipGrid, 3, TfmPickSlip::cOut, QStringLiteral("2"));
    typeCell(w->PickSlipGrid, 3, TfmPickSlip::cNote, QStringLiteral("廃棄処分"));
    w->ePost->trigger();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("1"));

    const qint64 id = w->Slip().slip.ID;
    QVERIFY(id > 0);
    // Two lines for rows 1 and 3; the empty row 2 between them is not stored.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ShipDetl")), 2);
    const QList<StockMove> moves = ReadStockMoves(t.db(), QString::fromUtf16(StockMoveKind::InOut), id);
    QCOMPARE(moves.size(), 2);
    // The grid counts in bags and the journal in contents: 1.5 bags of 1000 g are 1500. For the
    // second food 2 x 1 stays 2.
    QCOMPARE(moves[0].NumberL, 1500.0);
    // ItemNo is the grid row, 3, and not the line's position among the stored ones. This is what
    // lets the reopened window put the line back in row 3 and leave row 2 empty.
    QCOMPARE(moves[1].ItemNo, 3);
    QCOMPARE(moves[1].NumberR, 2.0);

    // Reopened: a fresh window lists the slip and shows its lines in their rows.
    w.reset();
    auto again = open();
    QCOMPARE(again->DBGrid1->recordCount(), 1);
    again->PageControl1->setCurrentWidget(again->DetailPage);
    QVERIFY(again->DetailPage->isEnabled());
    QCOMPARE(again->DBComboBox3->currentText(), QStringLiteral("店舗移動"));
    QCOMPARE(again->NyukoDate->date(), QDate(2024, 4, 10));
    QCOMPARE(again->PickSlipGrid->cellText(1, TfmPickSlip::cIn), QStringLiteral("1.5"));
    QCOMPARE(again->PickSlipGrid->cellText(3, TfmPickSlip::cName), QStringLiteral("玉ねぎ"));
    QCOMPARE(again->PickSlipGrid->cellText(3, TfmPickSlip::cNote), QStringLiteral("廃棄処分"));
    QVERIFY(again->PickSlipGrid->cellText(2, TfmPickSlip::cName).isEmpty());
}

// A typed code that finds no food is named with its row; the row keeps its food and code.
void tst_PickSlipWindow::unknownCodePutsTheRowBack()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int f = addFood(t.db(), QStringLiteral("A01"), QStringLiteral("牛肉"), 1000);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    // A valid code first, so that the row has a food to fall back to when the next one is refused.
    typeCell(w->PickSlipGrid, 2, TfmPickSlip::cCode, QString::number(f));
    typeCell(w->PickSlipGrid, 2, TfmPickSlip::cCode, QStringLiteral("999"));
    // Comparing the whole list also proves that the refusal was reported once.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("2行目の材料コード「999」は登録されていません。")});
    QCOMPARE(w->PickSlipGrid->cellText(2, TfmPickSlip::cCode), QString::number(f));
    QCOMPARE(w->PickSlipGrid->cellText(2, TfmPickSlip::cID), QString::number(f));
    // On an empty row the typed text goes.
    typeCell(w->PickSlipGrid, 4, TfmPickSlip::cCode, QStringLiteral("999"));
    QVERIFY(w->PickSlipGrid->cellText(4, TfmPickSlip::cCode).isEmpty());
    QVERIFY(w->PickSlipGrid->cellText(4, TfmPickSlip::cID).isEmpty());
}

void tst_PickSlipWindow::quantityThatIsNoNumberIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int f = addFood(t.db(), QStringLiteral("A01"), QStringLiteral("牛肉"), 1000);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->DBComboBox3->setEditText(QStringLiteral("在庫調整"));
    typeCell(w->PickSlipGrid, 1, TfmPickSlip::cCode, QString::number(f));
    // The key filter lets "-" and "." through; "1.2.3" is still no number: the grid refuses it at
    // the cell and keeps what the cell held (the service's own refusal is tested with the service).
    typeCell(w->PickSlipGrid, 1, TfmPickSlip::cOut, QStringLiteral("1.2.3"));
    // The message gives the grid row and the column's title. The cell was empty before, so keeping
    // its old content means it is empty again.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("1行目の「出庫」に無効な数値が入力されました。")});
    QVERIFY(w->PickSlipGrid->cellText(1, TfmPickSlip::cOut).isEmpty());
    QCOMPARE(w->editState(), EditState::Insert);
    // No save was triggered: the counts show that neither starting a slip nor the refused cell
    // writes anything.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ShipMast")), 0);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods")), 0);
}

// 1,5 typed over a line's quantity in: the save, the close answered はい and the move to the first
// slip are refused with the reason, once; nothing stored; corrected, it is saved.
void tst_PickSlipWindow::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, way);
    TestDatabase t(engine, TestSchema::Current);
    const int f = addFood(t.db(), QStringLiteral("A01"), QStringLiteral("牛肉"), 1000);
    connect(t);
    auto w = open();
    // Two slips, so that the way which moves to the first slip has another one to leave.
    for (int day : {10, 11}) {
        w->eAdd->trigger();
        w->NyukoDate->setDate(QDate(2024, 4, day));
        w->DBComboBox3->setEditText(QStringLiteral("店舗移動"));
        typeCell(w->PickSlipGrid, 1, TfmPickSlip::cCode, QString::number(f));
        typeCell(w->PickSlipGrid, 1, TfmPickSlip::cIn, QStringLiteral("2"));
        w->ePost->trigger();
        QCOMPARE(w->editState(), EditState::Browse);
    }
    typeCell(w->PickSlipGrid, 1, TfmPickSlip::cNote, QStringLiteral("棚A")); // the slip is being edited
    QCOMPARE(m_messages->texts(), QStringList());
    const QString title = w->PickSlipGrid->columnSpec(TfmPickSlip::cIn).title;
    // Built from the column's own title and the shared refusal texts, so a change of wording there
    // doesn't break this test. The comma is the character that KeyFilters::Decimal refuses, and
    // the last argument is the row.
    const QString message = TypedRefusalMessage(title, QStringLiteral("1,5"),
                                                CharacterRefusalText(QStringLiteral(","), KeyFilters::Decimal), 1);
    // The refused text is "1,5" and the correction "1.5"; way selects which of the actions is
    // tried on the open cell.
    SlipWindowChecks::RefusedCellStopsTheWork(*w, w->PickSlipGrid, *m_messages, t.db(), 1, TfmPickSlip::cIn,
                                              QStringLiteral("1,5"), message, QStringLiteral("1.5"), way);
}

// "コピー新規" takes the lines the page shows under a new number, dated today; the copied slip stays.
void tst_PickSlipWindow::copyNewOfTheShownSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int f = addFood(t.db(), QStringLiteral("A01"), QStringLiteral("牛肉"), 1000);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->NyukoDate->setDate(QDate(2024, 4, 10));
    w->DBComboBox3->setEditText(QStringLiteral("持ち帰り"));
    typeCell(w->PickSlipGrid, 2, TfmPickSlip::cCode, QString::number(f));
    typeCell(w->PickSlipGrid, 2, TfmPickSlip::cOut, QStringLiteral("0.25"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    const qint64 first = w->Slip().slip.ID;

    QVERIFY(w->eAddcopy->isEnabled());
    w->eAddcopy->trigger();
    QCOMPARE(w->editState(), EditState::Insert);
    QVERIFY(!w->addcopypanel->isHidden());
    // The copy has no number while it is being entered; it gets 2, the next after the first slip,
    // when it is saved.
    QCOMPARE(w->DBEdit1->text(), QString());
    QCOMPARE(w->NyukoDate->date(), QDate::currentDate());
    QCOMPARE(w->DBComboBox3->currentText(), QStringLiteral("持ち帰り"));
    w->ePost->trigger();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QVERIFY(w->addcopypanel->isHidden());
    QCOMPARE(w->DBGrid1->recordCount(), 2);
    const qint64 copy = w->Slip().slip.ID;
    QVERIFY(copy != first);
    QCOMPARE(w->Slip().slip.ShipNo, qint64(2));
    // Reads the lines of the copy alone. The line keeps row 2, and Shipment holds the typed 0.25
    // bag, not the 250 g it comes to.
    DbQuery q(t.db(), QStringLiteral("SELECT ItemNo, Shipment FROM ShipDetl WHERE ID = ?"));
    q.bind(0, copy).exec();
    QVERIFY(q.next());
    QCOMPARE(q.integer(0), 2);
    QCOMPARE(q.real(1), 0.25);
    QVERIFY(!q.next());
    // One journal row per slip: the copy adds its own and the first slip's stays.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods")), 2);
}

// The foods marked for the bulk fill go to rows 1 .. n; a list longer than the grid grows it.
void tst_PickSlipWindow::bulkFillGrowsTheGrid()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    {
        // One transaction for all 151 inserts, committed before connect() so that another
        // connection can see the foods.
        DbTransaction tx(t.db());
        for (int i = 1; i <= 150; ++i)
            addFood(t.db(), QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("材料%1").arg(i), 1,
                    QString(), true);
        // Not marked, so it must stay out of the fill; if it were taken, the grid would have one
        // row more.
        addFood(t.db(), QStringLiteral("Z"), QStringLiteral("対象外"), 1);
        tx.commit();
    }
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->N2->trigger();
    // 150 foods and the title row 0. The last row must also accept a quantity, which a row without
    // a food does not.
    QCOMPARE(w->PickSlipGrid->rowCount(), 151);
    QCOMPARE(w->PickSlipGrid->cellText(1, TfmPickSlip::cName), QStringLiteral("材料1"));
    QCOMPARE(w->PickSlipGrid->cellText(150, TfmPickSlip::cName), QStringLiteral("材料150"));
    QVERIFY(w->PickSlipGrid->canEditCell(150, TfmPickSlip::cOut));
}

void tst_PickSlipWindow::classFilterNarrowsTheFoodList()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    DbQuery(t.db(), QStringLiteral("INSERT INTO ClsFoods1 (Code, ClsName) VALUES ('01', '肉'), ('02', '野菜')")).exec();
    addFood(t.db(), QStringLiteral("A01"), QStringLiteral("牛肉"), 1000, QStringLiteral("01"));
    addFood(t.db(), QStringLiteral("A02"), QStringLiteral("玉ねぎ"), 1, QStringLiteral("02"));
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    FoodListPanel *panel = w->SelectPanel;
    QCOMPARE(panel->DB_Shouhin->recordCount(), 2);
    // The item's data is the class code, so the class is found by "02" and not by its shown name.
    panel->DB_Bunrui->setCurrentIndex(panel->DB_Bunrui->findData(QStringLiteral("02")));
    // Qt emits activated() for a choice by the user, not for setCurrentIndex(), so the signal is
    // sent by hand to set the filter off.
    emit panel->DB_Bunrui->activated(panel->DB_Bunrui->currentIndex());
    // The button's text tells the state: 解除 while a filter is on, 分類 when there is none. Its click
    // in the first state lifts the filter and both foods return.
    QCOMPARE(panel->BunruiButton->text(), QStringLiteral("解除"));
    QCOMPARE(panel->DB_Shouhin->recordCount(), 1);
    QCOMPARE(panel->DB_Shouhin->value(0, QStringLiteral("FoodsName")).toString(), QStringLiteral("玉ねぎ"));
    panel->BunruiButton->click();
    QCOMPARE(panel->BunruiButton->text(), QStringLiteral("分類"));
    QCOMPARE(panel->DB_Shouhin->recordCount(), 2);
}

// Enter in the header's date takes it and goes on; the contents and the unit "ケース" of a line show
// whole in a window of 1024 x 768 and in a larger one.
void tst_PickSlipWindow::headerDateAndLongUnits()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const int beer = addFood(t.db(), QStringLiteral("B01"), QStringLiteral("瓶ビール"), 12, QString(), false,
                             QStringLiteral("本"), QStringLiteral("ケース"));
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->NyukoDate->setDate(QDate(2024, 4, 10));
    // A widget has the focus only in the active window, and activation may need the event loop,
    // hence the QTRY_VERIFY below.
    QApplication::setActiveWindow(w.get());
    w->NyukoDate->setFocus();
    QTRY_VERIFY(w->NyukoDate->hasFocus());
    // With the day section selected the typed 12 replaces the 10 and leaves year and month alone:
    // 2024-04-10 becomes 2024-04-12.
    w->NyukoDate->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(w->NyukoDate, QStringLiteral("12"));
    QTest::keyClick(w->NyukoDate, Qt::Key_Return);
    QVERIFY(!w->NyukoDate->hasFocus());
    QCOMPARE(w->NyukoDate->date(), QDate(2024, 4, 12));
    // The slip's own data must have the new date too, not just the editor.
    QCOMPARE(w->ShownSlip().ShipDate, QDate(2024, 4, 12));

    typeCell(w->PickSlipGrid, 1, TfmPickSlip::cCode, QString::number(beer));
    QCOMPARE(w->PickSlipGrid->cellText(1, TfmPickSlip::cUnit), QStringLiteral("ケース"));
    const QString contents = w->PickSlipGrid->cellText(1, TfmPickSlip::cContents);
    for (const QSize size : {QSize(1024, 768), QSize(1400, 900)}) {
        w->resize(size);
        // Lets the resize and the layout it causes finish before the column widths are read.
        QCoreApplication::processEvents();
        const QFontMetrics plain(w->PickSlipGrid->font());
        // A column may bring its own font; without one the grid's font applies. Measuring with the
        // wrong one would compare the width against a text that is not drawn that way.
        const QFontMetrics fixed(w->PickSlipGrid->columnSpec(TfmPickSlip::cContents).font.value_or(w->PickSlipGrid->font()));
        QVERIFY(w->PickSlipGrid->colWidth(TfmPickSlip::cUnit) > plain.horizontalAdvance(QStringLiteral("ケース")));
        // The padding is trimmed off, since what must fit is the visible text. The comparison is
        // strict, so a column exactly as wide as the text fails.
        QVERIFY(w->PickSlipGrid->colWidth(TfmPickSlip::cContents) > fixed.horizontalAdvance(contents.trimmed()));
        QVERIFY(KeepPicture(w.get(), QStringLiteral("pickslip-units-%1x%2").arg(size.width()).arg(size.height())));
    }
}

// QTEST_MAIN creates the QApplication that the widgets need before a test runs.
QTEST_MAIN(tst_PickSlipWindow)
#include "tst_pickslipwindow.moc"
