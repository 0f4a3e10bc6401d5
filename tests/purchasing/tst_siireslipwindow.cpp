// The purchase slip window as a user meets it, offscreen with the message script: a new slip with
// its supplier's terms and dates, lines from the food list and typed quantities, the save on SQLite
// and PostgreSQL, a stored slip's lines in their rows, the row commands, the Enter moves, the
// received checks of a slip on hold, the order sheet and the order mail, the ingredient picker,
// the options, the phrase register, the supplier boxes freed by Ctrl+click, the food list's width,
// the elapsed seconds, the position and the question in the status bar and the box, and the window
// of a user who may only read.
#include "SessionFixture.h"
#include "SlipWindowChecks.h"
#include "KeepPicture.h"
#include "RecordingStatus.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "common/RunFlags.h"
#include "data/FoundInfo.h"
#include "masters/Supplier.h"
#include "masters/ui/CostDlg.h"
#include "print/PrevX.h"
#include "purchasing/ui/Registrations.h"
#include "purchasing/ui/SiireSlipWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QSplitter>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrlQuery>

using C = TfmSiireSlip;

// Each slot runs once per engine row and, within that, once per row of its own _data function,
// with init() and cleanup() around every run. A run builds a TestDatabase, stores suppliers and
// foods through it, connects m_dm to it, opens the window and then checks both the widgets and the
// tables. The rows are read back through the test's own connection, so they show what was really
// stored and not what the window believes.
class tst_SiireSlipWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The engine rows are global data, so the slots fetch them with QFETCH_GLOBAL. A slot about
    // the window alone skips the engines other than SQLite and gives the reason.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void newSlipWithTermsAndSave();
    void typedDatesMoveOthersWhenFinished_data();
    void typedDatesMoveOthersWhenFinished();
    void impossibleDatesRefused_data();
    void impossibleDatesRefused();
    void enterInTheHeaderGoesOn();
    void cashSlipTakesTaxPerSlip();
    void repriceOnTaxChange();
    void supplierSetsThePriceBasis_data();
    void supplierSetsThePriceBasis();
    void storedLinesKeepTheirRows();
    void supplierIsTheSlips();
    void suppliersReadAgain();
    void overflowBlocksTheSave();
    void refusedCellStopsTheWork_data() { SlipWindowChecks::AddWays(); }
    void refusedCellStopsTheWork();
    void statementLocksTheHeader();
    void rowCommands();
    void enterMoves_data();
    void enterMoves();
    void checksOfASlipOnHold();
    void orderSheetAndMail();
    void listPageDocumentsAreOfTheSelectedSlip_data();
    void listPageDocumentsAreOfTheSelectedSlip();
    void registered();
    void pickerFillsTheLine_data();
    void pickerFillsTheLine();
    void pickerNeedsASupplier();
    void optionsApplyAtOnce();
    void phraseRegisterFromTheGridMenu();
    void ctrlClickFreesTheSupplier();
    void rowDragAndClipboard();
    void foodPanelKeepsItsWidth();
    void elapsedSeconds_data();
    void elapsedSeconds();
    void positionAndLeaveQuestion();
    void cancelLeavesNoTextOfTheSlip();
    void deleteFromTheListIsOfTheSelectedSlip();
    void readOnlyWritesNothing();

private:
    // This name hides QObject::connect inside the class, so a signal connection written in a test
    // would need the qualified name. A failed QVERIFY in it returns from this helper alone; the
    // run is marked as failed, but the calling test goes on to its next line.
    void connect(TestDatabase &t, const QString &user = QString(), const QString &password = QString());
    std::unique_ptr<TfmSiireSlip> open();

    // The order of these three members matters: Services is built on a reference to the Tdm, so it
    // has to be created after it and destroyed before it.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

// Stores a supplier and returns its ID. dealKind is 0 for cash, 1 for payment each time and 2 for
// credit with a closing day. A closingDay of 31 means the month end. With payMonth 1, payDay is a
// day of the month after closing; with payMonth 7, it is a number of days after closing. taxMode
// is 0 for tax included, 1 for tax excluded and worked out per slip, 2 for tax excluded and worked
// out per statement.
qint64 addSupplier(Db &db, const QString &no, const QString &name, int closingDay, int payMonth, int payDay,
                   int dealKind = 2, int taxMode = 1)
{
    SupplierRow r = NewSupplier(ReadFoundInfo(db));
    r.SupplierNo = no;
    r.SupplierName = name;
    r.Fix_0 = dealKind;
    r.Fix_1 = closingDay;
    r.Fix_2 = payMonth;
    r.Fix_3 = payDay;
    r.Taxjob = taxMode;
    // 0 rounds tax fractions to the nearest. pickerFillsTheLine sets 1 and 2 afterwards by SQL,
    // because its expected prices depend on cutting or rounding up.
    r.TaxFrac = 0;
    // The part before the domain's dot is the supplier number in lower case, and orderSheetAndMail
    // expects exactly this form as the path of its mailto link.
    r.eMail = QStringLiteral("order@") + no.toLower() + QStringLiteral(".example.jp");
    r.Companny = name;
    r.Person = QStringLiteral("山田");
    r.Title = QStringLiteral("様");
    SaveSupplier(db, r);
    return r.ID;
}

// The supplier most cases buy from: month-end closing, paid on the 10th of the next month.
qint64 addGreengrocer(Db &db)
{
    return addSupplier(db, QStringLiteral("A1"), QStringLiteral("青果の丸十"), 31, 1, 10);
}

// Stores a food of the supplier and returns its ID, or 0 if the insert gave back no row. The price
// is without tax: 1000 yen shows as 1000 on a tax-excluded slip and as 1100 on a tax-included one.
// FreeBol is not in the column list, which is what lets newSlipWithTermsAndSave tell a food
// without the flag from one with it set.
int addFood(Db &db, qint64 supplierId, const QString &no, const QString &name, qint64 price, const QString &taxation)
{
    DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (SupplierID, FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, "
                                 "TaxChk, Taxation) VALUES (?, ?, ?, 1000, 'g', '袋', ?, ?, ?) RETURNING ID"));
    q.bind(0, supplierId).bind(1, no).bind(2, name).bind(3, Currency::fromYen(price)).bind(4, false).bind(5, taxation);
    return q.first() ? q.integer(0) : 0;
}

// A typed cell as the grid reports it.
void type(StringGrid *g, int row, int col, const QString &text)
{
    // The old text has to be read before the cell is overwritten, since the signal carries it and
    // the window needs it to judge or undo the edit.
    const QString old = g->cellText(row, col);
    g->setCellText(row, col, text);
    Q_EMIT g->cellEdited(row, col, old);
}

// Turns a check cell over and reports it as type() does for text. The old state travels as the
// cell's own text, "-1" for checked and "0" for unchecked, the same strings the tests compare
// cellText() with.
void toggle(StringGrid *g, int row, int col)
{
    const bool was = g->isChecked(row, col);
    g->setChecked(row, col, !was);
    Q_EMIT g->cellEdited(row, col, was ? QStringLiteral("-1") : QStringLiteral("0"));
}

// The taxation text of foods at the standard rate, 10 percent in the expected figures of these
// tests; the reduced rate is written out where a test needs it.
const QString Standard = QStringLiteral("課税");

} // namespace

// Runs before every data row, so no queued answer, setting or connection passes from one row to
// the next. The message script comes first and is thus in place when the Tdm is built.
void tst_SiireSlipWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

// Releases in the reverse order of init(). The windows are locals of the test functions and are
// gone by now, which they must be, as they were built on *m_services.
void tst_SiireSlipWindow::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

// Points the session at the test's database and connects. Without a user and password the default
// session is used; readOnlyWritesNothing passes those of its restricted user. It has to run before
// open(), because the window fills its list while it opens and the tests compare that list at
// once.
void tst_SiireSlipWindow::connect(TestDatabase &t, const QString &user, const QString &password)
{
    PointSessionAt(*m_dm, t, user, password);
    QVERIFY(m_dm->connectDatabase());
}

// 1,5 typed over a line's quantity of 2 (its price just changed) and not finished: the save, the
// close answered はい and the move to another slip are refused with the reason, once; nothing is
// stored (never the old 2 in its place); corrected, the save stores it.
void tst_SiireSlipWindow::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, way);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int beef = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    // NewOp chooses the state a new slip starts in: 0 is 保留, 1 is 発注 and 2 is 入荷. It is written
    // before the window opens.
    m_dm->ini().writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("NewOp"), 0);
    connect(t);
    auto w = open();
    // Two slips are stored because one of the ways under test is moving to another slip, which
    // needs a second one to move to. The window is left on the later one, and its ID is the one
    // taken below.
    for (int i = 0; i < 2; ++i) {
        w->eAdd->trigger();
        w->PutFoodInRow(1, beef);
        type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("2"));
        w->ePost->trigger();
        QCOMPARE(w->mode(), C::Mode::Browse);
    }
    const qint64 id = w->slip().slip.head.ID;
    // This finished price edit puts the slip into Edit before the bad quantity is typed. There is
    // then a change waiting, so the save has something to store and the close has a reason to ask.
    type(w->SireGrid1, 1, C::cPrice, QStringLiteral("1100")); // the slip is being edited
    QCOMPARE(w->mode(), C::Mode::Edit);
    // The expected text is built with the same functions the program offers for it, from the
    // column title, the typed text, the reason for the comma and row 1, so a change of wording
    // there does not break this test.
    const QString refusal = TypedRefusalMessage(QStringLiteral("数量"), QStringLiteral("1,5"),
                                                CharacterRefusalText(QStringLiteral(","), KeyFilters::Decimal), 1);
    // The shared check types the bad text, tries the way named by the data row, looks for the one
    // refusal and for untouched tables, then types the correction 1.5 and saves.
    SlipWindowChecks::RefusedCellStopsTheWork(*w, w->SireGrid1, *m_messages, t.db(), 1, C::cQuantity,
                                              QStringLiteral("1,5"), refusal, QStringLiteral("1.5"), way);
    // The slip's quantity was 2 before, so 1.5 here can come only from the corrected text.
    QCOMPARE(t->scalar(QStringLiteral("SELECT Number FROM SireDetl WHERE ID = %1").arg(id)).toDouble(), 1.5);
}

// Builds and shows the window at a fixed size. The caller owns it and must let it go before
// cleanup() releases the services, which a local variable of the test does by itself.
std::unique_ptr<TfmSiireSlip> tst_SiireSlipWindow::open()
{
    auto w = std::make_unique<TfmSiireSlip>(*m_services);
    w->resize(1200, 700);
    w->show();
    return w;
}

// 新規 takes the first supplier with its terms; the dates follow the arrival date; lines from the
// food list with typed quantities; the save stores what the window shows.
void tst_SiireSlipWindow::newSlipWithTermsAndSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // A1 closes on the 20th and is paid on the 10th of the next month. With a closing day inside
    // the month, the date checks below can tell a slip before the closing from one after it. B2
    // has other terms, so taking the wrong supplier would show at once.
    const qint64 s = addSupplier(t.db(), QStringLiteral("A1"), QStringLiteral("青果の丸十"), 20, 1, 10);
    addSupplier(t.db(), QStringLiteral("B2"), QStringLiteral("魚河岸"), 31, 7, 10);
    const int beef = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    const int rice = addFood(t.db(), s, QStringLiteral("F2"), QStringLiteral("米"), 500, QStringLiteral("軽８％"));
    const int salt = addFood(t.db(), s, QStringLiteral("F3"), QStringLiteral("塩"), 50, Standard);
    // The flag hides salt from the food list but not from a typed code; both halves are checked
    // below.
    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET FreeBol = ? WHERE ID = ?")).bind(0, true).bind(1, salt).exec();
    connect(t);
    auto w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("仕入伝票"));
    QCOMPARE(w->DBGridEx1->recordCount(), 0);
    QCOMPARE(w->statusText(), QStringLiteral("全期間 のデータを表示対象としています。"));

    w->eAdd->trigger();
    QCOMPARE(w->mode(), C::Mode::Insert);
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("入荷"));
    QCOMPARE(w->SuppCode->text(), QStringLiteral("A1"));
    // Index 2 is credit with a closing day and tax index 1 is tax excluded per slip, the defaults
    // of addSupplier(). The status text below spells out the same terms.
    QCOMPARE(w->Fix_0->currentIndex(), 2);
    QCOMPARE(w->Zei->currentIndex(), 1);
    QCOMPARE(w->statusText(), QStringLiteral("仕入先登録情報：【仕入形態】掛（締め支払）[20日締.翌月.10日] 【消費税】税抜(伝票計) "
                                             "【税端数処理】四捨五入"));
    // March 21 is one day past the closing of March 20, so the slip falls into the closing of
    // April 20 and is paid on the 10th of the month after, May 10.
    w->ChangeArrivalDate(QDate(2023, 3, 21));
    QCOMPARE(w->SimeDate->date(), QDate(2023, 4, 20));
    QCOMPARE(w->SihaDate->date(), QDate(2023, 5, 10));
    // The order date of a new slip depends on the day the test runs, so only the rule is checked:
    // it is not later than the arrival.
    QVERIFY(w->HachuDate->date() <= QDate(2023, 3, 21));
    // An order date after the arrival pulls the arrival along, here from March 21 to 25. Both days
    // lie between the closings of March 20 and April 20, so the closing date stays.
    w->ChangeOrderDate(QDate(2023, 3, 25));
    QCOMPARE(w->SiireDate->date(), QDate(2023, 3, 25));
    QCOMPARE(w->SimeDate->date(), QDate(2023, 4, 20));

    // The food list holds the supplier's foods but the hidden one (whose flag is set; the others
    // have none); a double click fills the current row.
    QCOMPARE(w->DB_Shouhin->recordCount(), 2);
    QVERIFY(!w->DB_Shouhin->locate(QStringLiteral("ID"), salt));
    // The food goes into the row of the current cell, so the cell has to be set before the list's
    // food is put in.
    w->SireGrid1->setCurrentCell(1, C::cCode);
    QVERIFY(w->DB_Shouhin->locate(QStringLiteral("ID"), beef));
    w->PutListFoodInRow();
    QCOMPARE(w->SireGrid1->cellText(1, C::cName), QStringLiteral("牛肉"));
    // The slip is in the state 入荷, so a food put in counts as received and its check is set at
    // once.
    QCOMPARE(w->SireGrid1->cellText(1, C::cCheck), QStringLiteral("-1"));
    QCOMPARE(w->SireGrid1->cellText(1, C::cPrice), QStringLiteral("1000"));
    QCOMPARE(w->SireGrid1->currentRow(), 2); // CellMovement 0: the next row
    // Quantities are typed after the food: a quantity in a row without one is cleared again, as
    // pickerFillsTheLine shows.
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("3"));
    // A typed code fills its row; an unknown one clears it.
    type(w->SireGrid1, 3, C::cCode, QString::number(rice));
    // The mark after the name is that of a food at the reduced tax rate. Row 2 was left empty on
    // purpose: lines need not follow one another.
    QCOMPARE(w->SireGrid1->cellText(3, C::cName), QStringLiteral("米 (※)"));
    type(w->SireGrid1, 3, C::cQuantity, QStringLiteral("2"));
    type(w->SireGrid1, 4, C::cCode, QString::number(salt)); // a hidden food is still found by its code
    QCOMPARE(w->SireGrid1->cellText(4, C::cName), QStringLiteral("塩"));
    type(w->SireGrid1, 4, C::cCode, QStringLiteral("999"));
    QCOMPARE(w->SireGrid1->cellText(4, C::cName), QString());
    QCOMPARE(w->SireGrid1->cellText(1, C::cAmount), QStringLiteral("3000"));
    // Beef is 3 x 1000 and rice 2 x 500, which makes 4000 before tax. The tax is worked out per
    // rate, 300 at 10 percent and 80 at 8 percent, so 380, and the total is 4380.
    QCOMPARE(w->SireGrid2->cellText(1, 6), QStringLiteral("4000"));
    QCOMPARE(w->SireGrid2->cellText(1, 5), QStringLiteral("380"));
    QCOMPARE(w->SireGrid2->cellText(1, 4), QStringLiteral("4380"));
    // A slip with lines holds on to its supplier; ctrlClickFreesTheSupplier shows how the boxes
    // are freed again.
    QVERIFY(!w->DB_SiireName->isEnabled());
    KeepPicture(w.get(), QStringLiteral("purchase-slip"));

    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->mode(), C::Mode::Browse);
    QCOMPARE(w->DBGridEx1->recordCount(), 1);
    // The number is given by the save. This is the first slip of an empty database, so it is 1.
    QCOMPARE(w->SiireNo->text(), QStringLiteral("1"));
    QCOMPARE(w->DBGridEx1->currentValue(QStringLiteral("Bay")).toString(), QStringLiteral("買掛"));
    QCOMPARE(w->DBGridEx1->currentValue(QStringLiteral("Sei")).toString(), QStringLiteral("未発行"));
    QCOMPARE(w->ProsMsg02->text(), QStringLiteral("未発行"));
    DbQuery q(t.db(), QStringLiteral("SELECT Total, Tax, SupplierID, SimeDate, KNumber, Card FROM SireMast"));
    QVERIFY(q.first());
    QCOMPARE(q.money(0), Currency::fromYen(4380));
    QCOMPARE(q.money(1), Currency::fromYen(380));
    QCOMPARE(q.int64(2), s);
    QCOMPARE(q.date(3), QDate(2023, 4, 20));
    // KNumber counts the two lines with a food. Row 4 lost its food to the unknown code and is not
    // counted.
    QCOMPARE(q.integer(4), 2);
    QCOMPARE(q.text(5), QStringLiteral("入荷"));
    // Rows numbered from 9000 up are left out of the count, so that it holds just the foods typed
    // above.
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SireDetl WHERE ItemNo < 9000")).toInt(), 2);

    // An edit left by the list asks first; No drops it.
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("5"));
    QCOMPARE(w->mode(), C::Mode::Edit);
    // The answer has to be queued before the page is changed, because the question is asked and
    // answered inside setCurrentIndex().
    m_messages->answer(MsgAnswer::No);
    w->PageControl1->setCurrentIndex(0);
    QCOMPARE(m_messages->last(), QStringLiteral("編集中のデータを保存しますか？"));
    QCOMPARE(w->mode(), C::Mode::Browse);
    // Money stands in the tables as a whole number of ten-thousandths of a yen, so a raw scalar of
    // 4380 yen reads 43800000. q.money() above does this conversion itself.
    QCOMPARE(t->scalar(QStringLiteral("SELECT Total FROM SireMast")).toLongLong(), 4380LL * 10000);
}

void tst_SiireSlipWindow::typedDatesMoveOthersWhenFinished_data()
{
    // The rule behind the rows: the order date may not be later than the arrival. Whichever of the
    // two was typed stays, the other one gives way when they would cross, and the closing date
    // follows the arrival.
    QTest::addColumn<bool>("arrival"); // typed into 入荷日, else into 発注日
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("finish"); // "enter", "leave" or "save"
    QTest::addColumn<QDate>("order");
    QTest::addColumn<QDate>("arrived");
    QTest::addColumn<QDate>("closing");
    // From 発注日 2026/11/18 and 入荷日 2026/12/14, closing at the month end.
    QTest::newRow("発注日 12/05: 入荷日 stays") << false << "20261205" << "enter" << QDate(2026, 12, 5) << QDate(2026, 12, 14)
                                              << QDate(2026, 12, 31);
    // December 20 lies past the arrival of December 14, so the arrival moves to December 20 as
    // well. The closing stays at the end of December.
    QTest::newRow("発注日 12/20: 入荷日 follows") << false << "20261220" << "leave" << QDate(2026, 12, 20)
                                                << QDate(2026, 12, 20) << QDate(2026, 12, 31);
    // The arrival goes before the order date of November 18, so this time the order date gives way
    // and becomes November 10. The closing moves back to the end of November.
    QTest::newRow("入荷日 11/10: 発注日 goes back") << true << "20261110" << "enter" << QDate(2026, 11, 10)
                                                 << QDate(2026, 11, 10) << QDate(2026, 11, 30);
    // The save is triggered with the typed date still unfinished in the box, so the window has to
    // take it before it stores. January 5 needs no change of the order date but moves the closing
    // to January 31.
    QTest::newRow("入荷日 2027/01/05 saved as typed") << true << "20270105" << "save" << QDate(2026, 11, 18)
                                                   << QDate(2027, 1, 5) << QDate(2027, 1, 31);
    // Part by part with Tab inside the box: the half-typed date moves nothing (2026/12/18 on the
    // way, past 入荷日); the finished one moves 入荷日 once.
    QTest::newRow("発注日 2026 Tab 12 Tab 20: 入荷日 follows") << false << "2026\t12\t20" << "enter" << QDate(2026, 12, 20)
                                                        << QDate(2026, 12, 20) << QDate(2026, 12, 31);
    // The separators are typed by hand and the day has one digit, so the typed text differs from
    // the yyyy/MM/dd shown. The text check in the test leaves such rows out.
    QTest::newRow("発注日 with separators 2026/12/5") << false << "2026/12/5" << "leave" << QDate(2026, 12, 5)
                                                  << QDate(2026, 12, 14) << QDate(2026, 12, 31);
    // The first Tab leaves the year at 2026, then 02 goes into the month and 28 into the day.
    // February 28 lies before the order date, which follows it, and it is also the month end, so
    // all three dates come out the same.
    QTest::newRow("入荷日 month 02 then day 28 by parts") << true << "\t02\t28" << "save" << QDate(2026, 2, 28)
                                                   << QDate(2026, 2, 28) << QDate(2026, 2, 28);
}

// A date typed digit by digit moves no other date on its way (2026/11/18 to 12/05 passes 12/18,
// past 入荷日 12/14); the finished date moves them as the rule asks: Enter, leaving the box, or a
// save straight from the box.
void tst_SiireSlipWindow::typedDatesMoveOthersWhenFinished()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, arrival);
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(QDate, order);
    QFETCH(QDate, arrived);
    QFETCH(QDate, closing);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int beef = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    // Either call may move the other date, since the new slip starts from dates of the day the
    // test runs. After both, the order lies before the arrival, which is the state the data rows
    // start from.
    w->ChangeArrivalDate(QDate(2026, 12, 14));
    w->ChangeOrderDate(QDate(2026, 11, 18));
    type(w->SireGrid1, 1, C::cCode, QString::number(beef));
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("1"));
    const QList<QDate> before{w->HachuDate->date(), w->SiireDate->date(), w->SimeDate->date(), w->SihaDate->date()};
    // The greengrocer closes at the month end and is paid on the 10th of the next month, which
    // gives December 31 and January 10. Checking the start here keeps a wrong setup from looking
    // like a wrong move.
    QCOMPARE(before, (QList<QDate>{QDate(2026, 11, 18), QDate(2026, 12, 14), QDate(2026, 12, 31), QDate(2027, 1, 10)}));

    QDateEdit *box = arrival ? w->SiireDate : w->HachuDate;
    // A widget reports the focus only while its window is the active one, so the window is
    // activated before the box gets the focus.
    QApplication::setActiveWindow(w.get());
    box->setFocus();
    // Typing has to begin in the year, so that eight digits run on through the year, the month and
    // the day.
    box->setSelectedSection(QDateTimeEdit::YearSection);
    for (const QChar c : typed) {
        if (c == u'\t')
            QTest::keyClick(box, Qt::Key_Tab);
        else
            QTest::keyClicks(box, QString(c));
        // Compared after every key, and with the typed box included: its own date() keeps the old
        // value until the typing is finished, though its text already shows the new digits.
        const QList<QDate> now{w->HachuDate->date(), w->SiireDate->date(), w->SimeDate->date(), w->SihaDate->date()};
        QCOMPARE(now, before);
        // Tab inside the date box moves to its next part. If it left the box instead, the date
        // would count as finished too early.
        QVERIFY(box->hasFocus());
    }
    // For plain digits the text must already show the whole typed date while date() is still the
    // old one, which proves that the digits were taken and are only waiting.
    if (!typed.contains(u'\t') && !typed.contains(u'/'))
        QCOMPARE(box->text(), QDate::fromString(typed, QStringLiteral("yyyyMMdd")).toString(QStringLiteral("yyyy/MM/dd")));
    // The three ways to finish. Leaving is done by giving the focus to the memo; the save is
    // triggered with the focus still in the date box.
    if (finish == u"enter")
        QTest::keyClick(box, Qt::Key_Return);
    else if (finish == u"leave")
        w->DB_Memo->setFocus();
    else
        w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE((QList<QDate>{w->HachuDate->date(), w->SiireDate->date(), w->SimeDate->date()}),
             (QList<QDate>{order, arrived, closing}));
    // The row read back must hold the moved dates too, not just the typed one, so the dates have
    // to settle before the slip is stored.
    if (finish == u"save") {
        DbQuery q(t.db(), QStringLiteral("SELECT HachuDate, SiireDate, SimeDate FROM SireMast"));
        QVERIFY(q.first());
        QCOMPARE((QList<QDate>{q.date(0), q.date(1), q.date(2)}), (QList<QDate>{order, arrived, closing}));
    }
}

void tst_SiireSlipWindow::impossibleDatesRefused_data()
{
    QTest::addColumn<bool>("arrival"); // typed into 入荷日, else into 発注日
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // as the message names it (a month that is none without its day)
    // The rows are the same for both boxes, because the two go through the same refusal. addRow is
    // used since it can build the tag from the name of the box.
    for (const bool arrival : {true, false}) {
        const char *box = arrival ? "入荷日" : "発注日";
        QTest::addRow("%s 20260230", box) << arrival << "20260230" << "2026/02/30";
        // 2023 is not a leap year, so February 29 does not exist, although 29 is a valid day of
        // some Februaries.
        QTest::addRow("%s 20230229", box) << arrival << "20230229" << "2023/02/29";
        // There is no month 13, so the day says nothing and the message names the year and month
        // alone. The test tells this case from the others by its single slash.
        QTest::addRow("%s 20261301", box) << arrival << "20261301" << "2026/13";
        QTest::addRow("%s 20260431", box) << arrival << "20260431" << "2026/04/31";
        QTest::addRow("%s 2026/02/30", box) << arrival << "2026/02/30" << "2026/02/30";
    }
}

// An impossible date typed into 入荷日 or 発注日 and finished with Enter is refused with its
// reason: the box shows its date again, 発注日, 入荷日, 締め日 and 支払日 stay, and the save
// stores them as they were.
void tst_SiireSlipWindow::impossibleDatesRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, arrival);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int beef = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->ChangeArrivalDate(QDate(2026, 12, 14));
    w->ChangeOrderDate(QDate(2026, 11, 18));
    type(w->SireGrid1, 1, C::cCode, QString::number(beef));
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("1"));
    const QList<QDate> before{QDate(2026, 11, 18), QDate(2026, 12, 14), QDate(2026, 12, 31), QDate(2027, 1, 10)};
    // Reads the four dates anew at every call, so the same comparison serves before the typing and
    // after the refusal.
    const auto dates = [&w] {
        return QList<QDate>{w->HachuDate->date(), w->SiireDate->date(), w->SimeDate->date(), w->SihaDate->date()};
    };
    QCOMPARE(dates(), before);
    // Cleared so that the comparison after Enter sees the refusal alone.
    m_messages->clear();

    QDateEdit *box = arrival ? w->SiireDate : w->HachuDate;
    QApplication::setActiveWindow(w.get());
    box->setFocus();
    box->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    // Work queued by the key press is run before the messages are compared, so a second refusal
    // that came late would be caught as well.
    QCoreApplication::processEvents();
    // One slash means year and month, as in 2026/13, and takes the wording for a month; two
    // slashes mean a full date, as in 2026/02/30.
    QCOMPARE(m_messages->texts(),
             QStringList{(shown.count(u'/') == 1 ? QStringLiteral("%1 という年月はありません。正しい日付を入力してください。")
                                                  : QStringLiteral("%1 という日付はありません。正しい日付を入力してください。"))
                                 .arg(shown)});
    QCOMPARE(dates(), before);
    // The refused text has to leave the box: had it stayed, the user would see a date the slip
    // does not hold.
    QCOMPARE(box->text(), box->date().toString(QStringLiteral("yyyy/MM/dd")));
    // The save follows straight after the refusal, without a new entry. It must go through and
    // store the dates of before, so the refusal may leave nothing behind that blocks it.
    w->ePost->trigger();
    QCOMPARE(w->mode(), C::Mode::Browse);
    DbQuery q(t.db(), QStringLiteral("SELECT HachuDate, SiireDate, SimeDate, SihaDate FROM SireMast"));
    QVERIFY(q.first());
    QCOMPARE((QList<QDate>{q.date(0), q.date(1), q.date(2), q.date(3)}), before);
    QVERIFY(!q.next());
}

// Enter in a date box of the header takes the date and goes on to the next box.
void tst_SiireSlipWindow::enterInTheHeaderGoesOn()
{
    QFETCH_GLOBAL(DbEngine, engine);
    // The window behaves the same on either engine, so one run is enough; the global row still has
    // to be fetched to know which one this is.
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    addGreengrocer(t.db());
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->ChangeArrivalDate(QDate(2026, 12, 14));
    w->ChangeOrderDate(QDate(2026, 11, 18));
    QApplication::setActiveWindow(w.get());
    for (QDateEdit *box : {w->HachuDate, w->SiireDate}) {
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // Only the day is typed over: November 18 becomes November 10 and December 14 becomes
        // December 10. The order stays before the arrival both times, so neither date moves the
        // other.
        box->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(box, QStringLiteral("10"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY2(!box->hasFocus(), qPrintable(box->objectName()));
        // It is enough that some other widget has the focus. Which box comes next is left open, so
        // the header can be rearranged without changing this test.
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != box);
    }
    QCOMPARE((QList<QDate>{w->HachuDate->date(), w->SiireDate->date()}), (QList<QDate>{QDate(2026, 11, 10), QDate(2026, 12, 10)}));
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_SiireSlipWindow::cashSlipTakesTaxPerSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Credit, paid ten days after the month-end closing, with the tax worked out per statement.
    // This tax mode is the one a cash slip cannot have, as no statement ever collects it.
    addSupplier(t.db(), QStringLiteral("A1"), QStringLiteral("青果の丸十"), 31, 7, 10, 2, 2);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    QCOMPARE(w->Zei->currentIndex(), 2);
    QCOMPARE(w->statusText(), QStringLiteral("仕入先登録情報：【仕入形態】掛（締め支払）[末締.締後.10日] 【消費税】税抜(請求計) "
                                             "【税端数処理】四捨五入"));
    m_messages->clear();
    // Turning the slip into a cash slip changes the tax mode from 2 to 1 and says so. The slip has
    // no closing any more, which is why its closing date is disabled.
    w->ChooseDealKind(0);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("取引区分が「現金仕入」の場合は税抜(伝票計)になります。")});
    QCOMPARE(w->Zei->currentIndex(), 1);
    QCOMPARE(w->ProsMsg01->text(), QStringLiteral("現金"));
    QCOMPARE(w->ProsMsg02->text(), QStringLiteral("出金"));
    QVERIFY(!w->SimeDate->isEnabled());
    // Tax included on a cash slip: nothing to say.
    m_messages->clear();
    w->ChooseTaxMode(0);
    QCOMPARE(m_messages->texts(), QStringList());
    // Mode 2 is turned into 1 again on the cash slip. One message in all also means that this slip
    // without lines is not asked about repricing.
    w->ChooseTaxMode(2);
    QCOMPARE(w->Zei->currentIndex(), 1);
    QCOMPARE(m_messages->texts().size(), 1);
}

// Between tax included and tax excluded the prices may follow the register; between the two
// tax-excluded modes nothing is asked.
void tst_SiireSlipWindow::repriceOnTaxChange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->PutFoodInRow(1, f);
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("1"));
    QCOMPARE(w->SireGrid1->cellText(1, C::cPrice), QStringLiteral("1000"));
    const QString toGross = QStringLiteral("消費税が税抜きから税込みに変更されました。単価の変更をしますか。");
    const QString toNet = QStringLiteral("消費税が税込みから税抜きに変更されました。単価の変更をしますか。");
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    // 1000 yen with 10 percent tax becomes 1100, and the tax contained in it is 100. The title of
    // the tax column changes to 内税, as the amount is now part of the sum.
    w->ChooseTaxMode(0);
    QCOMPARE(m_messages->texts(), QStringList{toGross});
    QCOMPARE(w->SireGrid1->cellText(1, C::cPrice), QStringLiteral("1100"));
    QCOMPARE(w->SireGrid2->cellText(1, 5), QStringLiteral("100"));
    QCOMPARE(w->SireGrid2->columnSpec(5).title, QStringLiteral("内税"));
    m_messages->answer(MsgAnswer::No);
    // With No the typed-in prices stay at 1100 although the slip is now tax excluded. The tax cell
    // shows dashes because in mode 2 the tax belongs to the statement and not to the slip.
    w->ChooseTaxMode(2);
    QCOMPARE(m_messages->last(), toNet);
    QCOMPARE(w->SireGrid1->cellText(1, C::cPrice), QStringLiteral("1100"));
    QCOMPARE(w->SireGrid2->cellText(1, 5), QStringLiteral("---"));
    // The pricing mode remembers the basis the prices were last worked out in. After No it stays
    // at 0 while the tax box already says 2.
    QCOMPARE(w->pricingMode(), 0);
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    // Both modes 2 and 1 exclude tax, yet the question comes again, since the prices are still on
    // the tax-included basis. Yes brings them back to 1000 and the basis into step.
    w->ChooseTaxMode(1);
    QCOMPARE(m_messages->texts(), QStringList{toNet});
    QCOMPARE(w->SireGrid1->cellText(1, C::cPrice), QStringLiteral("1000"));
    m_messages->clear();
    // The prices are now tax excluded, so a change between the two tax-excluded modes has nothing
    // to convert and asks nothing.
    w->ChooseTaxMode(2);
    QCOMPARE(m_messages->texts(), QStringList());
}

// The prices of a new slip are in the tax mode of the supplier chosen, not of the register's first
// one: a later change of the tax mode asks to reprice, and the stored figures follow the answer.
void tst_SiireSlipWindow::supplierSetsThePriceBasis_data()
{
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<int>("chosenMode");
    QTest::addColumn<int>("newMode");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("shownPrice");
    QTest::addColumn<QString>("repricedPrice");
    QTest::addColumn<qint64>("sumTotal");
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<qint64>("total");
    // The price shows as 1100 with tax; after Yes it is 1000, so the sum is 1000, the tax 100 is
    // added and the total is 1100.
    QTest::newRow("exclusive first, inclusive chosen, to per slip")
        << 1 << 0 << 1 << QStringLiteral("消費税が税込みから税抜きに変更されました。単価の変更をしますか。")
        << QStringLiteral("1100") << QStringLiteral("1000") << qint64(1000) << qint64(100) << qint64(1100);
    // The other way round the price goes from 1000 to 1100. The sum already contains the tax of
    // 100, so the sum and the total are both 1100.
    QTest::newRow("inclusive first, exclusive chosen, to inclusive")
        << 0 << 1 << 0 << QStringLiteral("消費税が税抜きから税込みに変更されました。単価の変更をしますか。")
        << QStringLiteral("1000") << QStringLiteral("1100") << qint64(1100) << qint64(100) << qint64(1100);
}

void tst_SiireSlipWindow::supplierSetsThePriceBasis()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, firstMode);
    QFETCH(int, chosenMode);
    QFETCH(int, newMode);
    QFETCH(QString, question);
    QFETCH(QString, shownPrice);
    QFETCH(QString, repricedPrice);
    QFETCH(qint64, sumTotal);
    QFETCH(qint64, tax);
    QFETCH(qint64, total);
    TestDatabase t(engine, TestSchema::Current);
    // A1 is the first of the register and gives the new slip its starting mode; B2 with the other
    // mode is chosen after that. The food belongs to B2.
    addSupplier(t.db(), QStringLiteral("A1"), QStringLiteral("青果の丸十"), 31, 1, 10, 2, firstMode);
    const qint64 chosen = addSupplier(t.db(), QStringLiteral("B2"), QStringLiteral("魚河岸"), 31, 1, 10, 2, chosenMode);
    const int f = addFood(t.db(), chosen, QStringLiteral("F1"), QStringLiteral("鯛"), 1000, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    QCOMPARE(w->pricingMode(), firstMode);
    w->ChooseSupplier(chosen);
    QCOMPARE(w->Zei->currentIndex(), chosenMode);
    // Choosing the supplier has to move the pricing basis together with the tax box. If the basis
    // stayed with A1, the later change to the mode of A1 would look like no change at all and the
    // question would not come.
    QCOMPARE(w->pricingMode(), chosenMode);
    w->PutFoodInRow(1, f);
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("1"));
    QCOMPARE(w->SireGrid1->cellText(1, C::cPrice), shownPrice);
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    w->ChooseTaxMode(newMode);
    QCOMPARE(m_messages->texts(), QStringList{question});
    QCOMPARE(w->SireGrid1->cellText(1, C::cPrice), repricedPrice);
    w->ePost->trigger();
    QCOMPARE(w->mode(), C::Mode::Browse);
    DbQuery q(t.db(), QStringLiteral("SELECT SumTotal, Tax, Total, SupplierID, Taxjob FROM SireMast"));
    QVERIFY(q.first());
    QCOMPARE(q.money(0), Currency::fromYen(sumTotal));
    QCOMPARE(q.money(1), Currency::fromYen(tax));
    QCOMPARE(q.money(2), Currency::fromYen(total));
    QCOMPARE(q.int64(3), chosen);
    // The stored tax mode is the one chosen last, not the one of the supplier.
    QCOMPARE(q.integer(4), newMode);
}

// A stored slip's lines stand in the rows of their numbers.
void tst_SiireSlipWindow::storedLinesKeepTheirRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    ScriptedMessages quiet;
    // The slip is stored through the service before the window opens, so what is tested is the
    // loading alone.
    PurchaseSlipEdit edit;
    edit.slip.head.Card = QStringLiteral("入荷");
    edit.slip.head.SupplierID = s;
    edit.slip.head.HachuDate = edit.slip.head.SiireDate = QDate(2024, 4, 1);
    edit.slip.head.SimeDate = QDate(2024, 4, 30);
    edit.slip.head.SihaDate = QDate(2024, 5, 10);
    // Each quantity equals its row number, so a quantity found in the grid also tells which line
    // it came from. The gaps at row 2 and before 150 are the point of the test.
    for (int row : {1, 3, 150}) {
        SireDetlRow l;
        l.ItemNo = row;
        l.FoodsID = f;
        l.Number = row;
        l.Kenpin = true;
        l.Price = Currency::fromYen(10);
        edit.slip.lines << l;
    }
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    connect(t);
    auto w = open();
    QCOMPARE(w->DBGridEx1->recordCount(), 1);
    // The statement windows zoom to a slip through the meta-object; an unknown ID is not found.
    bool found = true;
    // The call goes by name, so it fails when the method is renamed or no longer known to the
    // meta-object, which a compiler would not notice. A direct connection is needed to get the
    // return value. found starts as true, so false proves that the method answered.
    QVERIFY(QMetaObject::invokeMethod(w.get(), "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                      Q_ARG(qint64, edit.slip.head.ID + 1000)));
    QVERIFY(!found);
    QVERIFY(QMetaObject::invokeMethod(w.get(), "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                      Q_ARG(qint64, edit.slip.head.ID)));
    QVERIFY(found);
    QCOMPARE(w->SireGrid1->rowCount(), 151);
    QCOMPARE(w->SireGrid1->cellText(1, C::cName), QStringLiteral("牛肉"));
    QCOMPARE(w->SireGrid1->cellText(2, C::cName), QString());
    QCOMPARE(w->SireGrid1->cellText(3, C::cQuantity), QStringLiteral("3"));
    QCOMPARE(w->SireGrid1->cellText(150, C::cQuantity), QStringLiteral("150"));
    // Filling the grid from the tables must not look like typing: the slip is loaded, not edited.
    QCOMPARE(w->mode(), C::Mode::Browse);
}

// The slip's terms are its own supplier's, whichever supplier the register lists first.
void tst_SiireSlipWindow::supplierIsTheSlips()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    addSupplier(t.db(), QStringLiteral("A1"), QStringLiteral("青果の丸十"), 20, 1, 10);
    // B2 is paid each time, ten days after, with tax included. A1 above differs in every one of
    // these terms, so dates or modes taken from it could not pass.
    const qint64 b = addSupplier(t.db(), QStringLiteral("B2"), QStringLiteral("魚河岸"), 31, 7, 10, 1, 0);
    ScriptedMessages quiet;
    PurchaseSlipEdit edit;
    edit.slip.head.Card = QStringLiteral("入荷");
    edit.slip.head.SupplierID = b;
    edit.slip.head.Fix_0 = 1;
    edit.slip.head.Taxjob = 0;
    edit.slip.head.HachuDate = edit.slip.head.SiireDate = edit.slip.head.SimeDate = QDate(2024, 4, 1);
    edit.slip.head.SihaDate = QDate(2024, 4, 30);
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    connect(t);
    auto w = open();
    QVERIFY(w->LocateSlip(edit.slip.head.ID));
    QCOMPARE(w->SuppCode->text(), QStringLiteral("B2"));
    QCOMPARE(w->DB_SiireName->currentText(), QStringLiteral("魚河岸"));
    // Setting the index from code does not emit activated(), which Qt sends for a choice by the
    // user. The box now shows A1 while the slip still belongs to B2.
    w->DB_SiireName->setCurrentIndex(0); // the box moved without a choice
    w->ChangeArrivalDate(QDate(2024, 4, 5));
    // With the terms of A1 an arrival on April 5 would close on April 20 and be paid on May 10.
    // April 5 and April 15 show that the terms came from the slip's own supplier and not from the
    // box.
    QCOMPARE(w->SimeDate->date(), QDate(2024, 4, 5)); // pay each time: closed on the arrival date
    QCOMPARE(w->SihaDate->date(), QDate(2024, 4, 15)); // ten days after
    QCOMPARE(w->slip().slip.head.SupplierID, b);
    w->ePost->trigger();
    QCOMPARE(t->scalar(QStringLiteral("SELECT SupplierID FROM SireMast")).toLongLong(), b);
}

// After 印刷 and 更新, which read the register again, the box still names the slip's own supplier,
// not the first one the register lists; a supplier registered while the window is open is taken by
// its code, with its name, and stored.
void tst_SiireSlipWindow::suppliersReadAgain()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addSupplier(t.db(), QStringLiteral("S001"), QStringLiteral("山田青果"), 31, 1, 10);
    // The slip's supplier is deliberately the second of the register, so a box that falls back to
    // the first entry after reading again would name the other one.
    const qint64 tanaka = addSupplier(t.db(), QStringLiteral("S003"), QStringLiteral("田中食品"), 20, 1, 10);
    PurchaseSlipEdit edit;
    edit.slip.head.Card = QStringLiteral("入荷");
    edit.slip.head.SupplierID = tanaka;
    edit.slip.head.Fix_0 = 2;
    edit.slip.head.Taxjob = 1;
    edit.slip.head.HachuDate = edit.slip.head.SiireDate = QDate(2024, 4, 1);
    edit.slip.head.SimeDate = QDate(2024, 4, 20);
    edit.slip.head.SihaDate = QDate(2024, 5, 10);
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    connect(t);
    auto w = open();
    QVERIFY(w->LocateSlip(edit.slip.head.ID));
    QCOMPARE(w->DB_SiireName->currentText(), QStringLiteral("田中食品"));
    for (QAction *a : {w->ePrint, w->eRefresh}) {
        a->trigger();
        QCOMPARE(w->SuppCode->text(), QStringLiteral("S003"));
        QCOMPARE(w->DB_SiireName->currentText(), QStringLiteral("田中食品"));
    }

    // Registered through the test's connection while the window is open, so the window's own list
    // does not hold it yet. It is a cash supplier, unlike the other two, which makes its terms
    // easy to recognize.
    const qint64 later = addSupplier(t.db(), QStringLiteral("S009"), QStringLiteral("海の幸商店"), 31, 1, 10, 0, 0);
    w->eAdd->trigger();
    QCOMPARE(w->DB_SiireName->currentText(), QStringLiteral("山田青果"));
    w->SuppCode->setText(QStringLiteral("S009"));
    // setText() does not emit editingFinished, so the signal is sent by hand to make the window
    // look up the code.
    Q_EMIT w->SuppCode->editingFinished();
    QCOMPARE(w->slip().slip.head.SupplierID, later);
    QCOMPARE(w->DB_SiireName->currentText(), QStringLiteral("海の幸商店"));
    QCOMPARE(w->Fix_0->currentIndex(), 0);
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(w->mode(), TfmSiireSlip::Mode::Browse);
    // The slip stored at the start is excluded by its ID, which leaves the new one.
    QCOMPARE(t->scalar(QStringLiteral("SELECT SupplierID FROM SireMast WHERE ID <> %1").arg(edit.slip.head.ID)).toLongLong(),
             later);
    QCOMPARE(w->DB_SiireName->currentText(), QStringLiteral("海の幸商店"));
    w->eRefresh->trigger();
    QCOMPARE(w->DB_SiireName->currentText(), QStringLiteral("海の幸商店"));
}

// A number too large for money: the message, no totals, and no save until a recalculation works.
void tst_SiireSlipWindow::overflowBlocksTheSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->PutFoodInRow(1, f);
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("2"));
    QCOMPARE(w->SireGrid2->cellText(1, 6), QStringLiteral("2000"));
    m_messages->clear();
    // Money in ten-thousandths of a yen in 64 bits reaches about 922 trillion yen. The price of
    // 900 trillion still fits by itself; it is the amount for quantity 2, 1800 trillion, that does
    // not.
    type(w->SireGrid1, 1, C::cPrice, QStringLiteral("900000000000000"));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("無効な数値が入力されました。")});
    QCOMPARE(w->SireGrid2->cellText(1, 6), QStringLiteral("2000")); // nothing half-done shown
    w->ePost->trigger();
    // The save gives a message of its own that says what to correct, and the table stays empty.
    QCOMPARE(m_messages->last(), QStringLiteral("無効な数値が入力されました。数量と単価を直して再計算して下さい。"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SireMast")).toInt(), 0);
    // A valid price makes the recalculation work again, and this alone lifts the block: 2 x 1200
    // is 2400, stored without the tax, as the supplier's mode keeps it apart.
    type(w->SireGrid1, 1, C::cPrice, QStringLiteral("1200"));
    w->ePost->trigger();
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SireMast")).toInt(), 1);
    QCOMPARE(t->scalar(QStringLiteral("SELECT SumTotal FROM SireMast")).toLongLong(), 2400LL * 10000);
}

// A credit slip that a payment statement holds shows 締切 (支払 once paid) with its header locked;
// its list row shows the closing date and the paid mark.
void tst_SiireSlipWindow::statementLocksTheHeader()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    ScriptedMessages quiet;
    PurchaseSlipEdit edit;
    edit.slip.head.Card = QStringLiteral("入荷");
    edit.slip.head.SupplierID = s;
    edit.slip.head.HachuDate = edit.slip.head.SiireDate = QDate(2024, 10, 3);
    edit.slip.head.SimeDate = QDate(2024, 10, 31);
    edit.slip.head.SihaDate = QDate(2024, 11, 10);
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    // The statement's head: the supplier, the closing date of the slip, and not yet paid.
    DbQuery(t.db(), QStringLiteral("INSERT INTO BuysClMat (SupplierID, SimeDate, MoutFlg) VALUES (?, ?, ?)"))
        .bind(0, s)
        .bind(1, QDate(2024, 10, 31))
        .bind(2, false)
        .exec();
    // The statement's line points to the slip by CardID, and its ID 1 is that of the first
    // statement of this fresh database. This link is what makes the slip count as closed.
    DbQuery(t.db(), QStringLiteral("INSERT INTO BuysClDel (ID, Date, Card, CardID, ItemNo) VALUES (1, ?, '1', ?, 1)"))
        .bind(0, QDate(2024, 10, 31))
        .bind(1, edit.slip.head.ID)
        .exec();
    connect(t);
    {
        // The first window lives in its own block and is gone before the statement is marked as
        // paid, so the second one has to read the state from the tables.
        auto w = open();
        QVERIFY(w->LocateSlip(edit.slip.head.ID));
        QCOMPARE(w->ProsMsg01->text(), QStringLiteral("買掛"));
        QCOMPARE(w->ProsMsg02->text(), QStringLiteral("締切"));
        QVERIFY(!w->HeaderPanel->isEnabled());
        // The list shows the closing date as month and day; the paid mark stays empty until the
        // statement is paid.
        QCOMPARE(w->DBGridEx1->currentValue(QStringLiteral("Sei")).toString(), QStringLiteral("10/31"));
        QCOMPARE(w->DBGridEx1->currentValue(QStringLiteral("Inn")).toString(), QString());
    }
    // No condition is needed, as there is one statement. Closed becomes paid, and the header stays
    // locked in both states.
    DbQuery(t.db(), QStringLiteral("UPDATE BuysClMat SET MoutFlg = ?")).bind(0, true).exec();
    auto w = open();
    QVERIFY(w->LocateSlip(edit.slip.head.ID));
    QCOMPARE(w->ProsMsg02->text(), QStringLiteral("支払"));
    QVERIFY(!w->HeaderPanel->isEnabled());
    QCOMPARE(w->DBGridEx1->currentValue(QStringLiteral("Inn")).toString(), QStringLiteral("済"));
    KeepPicture(w->DBGridEx1, QStringLiteral("purchase-list"));
}

// 行削除 keeps at least 100 rows; 材料一括入力 puts every listed food in a row, no quantities.
void tst_SiireSlipWindow::rowCommands()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the line grid's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    // 150 foods are more than the 100 rows of a new slip. The zero-padded numbers sort in the
    // order of insertion, and the price of food i is 100 + i, so row, name and price can be
    // checked against each other.
    for (int i = 1; i <= 150; ++i)
        addFood(t.db(), s, QStringLiteral("F%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("材料%1").arg(i, 3, 10, QChar(u'0')),
                100 + i, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    QCOMPARE(w->SireGrid1->rowCount(), 100);
    // The row commands work on the row of the current cell.
    w->SireGrid1->setCurrentCell(5, C::cCode);
    w->InsertRow();
    QCOMPARE(w->SireGrid1->rowCount(), 101);
    w->DeleteRow();
    QCOMPARE(w->SireGrid1->rowCount(), 100);
    // The second delete still takes the row's content but not the row, since the grid is at its
    // least size of 100 already.
    w->DeleteRow();
    QCOMPARE(w->SireGrid1->rowCount(), 100);

    w->FillAllFoods();
    // 150 foods from row 1 on need 151 rows, so the grid grows to hold them.
    QCOMPARE(w->SireGrid1->rowCount(), 151);
    QCOMPARE(w->SireGrid1->cellText(1, C::cName), QStringLiteral("材料001"));
    QCOMPARE(w->SireGrid1->cellText(150, C::cName), QStringLiteral("材料150"));
    for (int r = 1; r <= 150; ++r)
        QVERIFY(w->SireGrid1->cellText(r, C::cQuantity).isEmpty());
    // Food 150 costs 100 + 150.
    QCOMPARE(w->SireGrid1->cellText(150, C::cPrice), QStringLiteral("250"));
    // Rows with a food but no quantity save nothing into the last prices.
    w->SireGrid1->setCurrentCell(150, C::cCode);
    w->ClearRow();
    QCOMPARE(w->SireGrid1->cellText(150, C::cName), QString());
}

void tst_SiireSlipWindow::enterMoves_data()
{
    // movement is the setting for the Enter key, fromCol the column it is pressed in, always in
    // row 1. By the names of the rows, column 1 is the code, 2 the name, 4 the quantity, 6 the
    // check and 7 the price.
    QTest::addColumn<int>("movement");
    QTest::addColumn<int>("fromCol");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toCol");
    QTest::newRow("0 stays") << 0 << 4 << 1 << 4;
    // Movement 1 stops at the code and the quantity only, for quick entry. Movement 2 visits the
    // other columns that take input as well; both go from the last one to the code of the next
    // row.
    QTest::newRow("1: code to quantity") << 1 << 1 << 1 << 4;
    QTest::newRow("1: quantity to next code") << 1 << 4 << 2 << 1;
    QTest::newRow("1: price to next code") << 1 << 7 << 2 << 1;
    QTest::newRow("2: code to name") << 2 << 1 << 1 << 2;
    QTest::newRow("2: quantity to check") << 2 << 4 << 1 << 6;
    QTest::newRow("2: check to price") << 2 << 6 << 1 << 7;
    QTest::newRow("2: price to next code") << 2 << 7 << 2 << 1;
}

void tst_SiireSlipWindow::enterMoves()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the line grid's own, the same on either engine");
    QFETCH(int, movement);
    QFETCH(int, fromCol);
    QFETCH(int, toRow);
    QFETCH(int, toCol);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    auto w = open();
    // Set on the grid itself, so the test needs no setting, no supplier and no slip.
    w->SireGrid1->setCellMovement(movement);
    w->SireGrid1->setCurrentCell(1, fromCol);
    w->SireGrid1->moveByEnter();
    QCOMPARE(w->SireGrid1->currentRow(), toRow);
    QCOMPARE(w->SireGrid1->currentColumn(), toCol);
}

// A slip on hold takes no check; the state button orders it, a check of every line receives it.
void tst_SiireSlipWindow::checksOfASlipOnHold()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    // 0 starts the new slip in 保留, the state this test begins with.
    m_dm->ini().writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("NewOp"), 0);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("保留"));
    w->PutFoodInRow(1, f);
    QCOMPARE(w->SireGrid1->cellText(1, C::cCheck), QStringLiteral("0"));
    m_messages->clear();
    // The grid has already turned the check over when the window hears of it, so the window has to
    // take it back besides giving the message.
    toggle(w->SireGrid1, 1, C::cCheck);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("保留伝票にチェックはできません。")});
    QVERIFY(!w->SireGrid1->isChecked(1, C::cCheck));
    // Row 2 has no food, and this is refused with a message of its own.
    toggle(w->SireGrid1, 2, C::cCheck);
    QCOMPARE(m_messages->last(), QStringLiteral("未入力項目があります。"));
    w->PressStatusButton();
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("発注"));
    // The slip has one line, so checking it means that every line is checked and the slip becomes
    // 入荷. Taking the check away brings the slip back to 発注, not to 保留.
    toggle(w->SireGrid1, 1, C::cCheck);
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("入荷"));
    toggle(w->SireGrid1, 1, C::cCheck);
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("発注"));
}

// The order sheet of the stored slip; the mail goes as a mailto: link to the supplier, and only a
// send the user confirms orders a slip on hold.
void tst_SiireSlipWindow::orderSheetAndMail()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    // The name is made of characters that have a meaning in a link: an ampersand would start a new
    // field, a hash sign would end the query, and percent and plus signs would be decoded. It must
    // arrive in the body unchanged.
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("A&cc=x@y#%+"), 1000, Standard);
    m_dm->ini().writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("NewOp"), 0);
    connect(t);
    auto w = open();
    QList<QUrl> opened;
    bool launches = true;
    // Replaces the opening of the link, so no mail program starts. The test keeps the link and
    // decides through launches whether the opening seems to work.
    w->OpenUrl = [&](const QUrl &url) {
        opened << url;
        return launches;
    };
    w->eAdd->trigger();
    w->PutFoodInRow(1, f);
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("2"));
    m_messages->clear();
    // The mail settles the edit first.
    m_messages->answer(MsgAnswer::Yes); // save
    m_messages->answer(MsgAnswer::No);  // not sent
    w->MailOrderSheet();
    QCOMPARE(m_messages->texts(), (QStringList{QStringLiteral("編集中のデータを保存しますか？"), QStringLiteral("送信しましたか？"),
                                               QStringLiteral("送信はキャンセルされました")}));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
    QCOMPARE(opened[0].path(), QStringLiteral("order@a1.example.jp"));
    const QString body = QUrlQuery(opened[0]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    QVERIFY2(body.contains(QStringLiteral("A&cc=x@y#%+")), qPrintable(body));
    // Exactly two fields: had the ampersand in the food's name not been encoded, there would be a
    // third one.
    QCOMPARE(QUrlQuery(opened[0]).queryItems().size(), 2);
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("保留"));
    QCOMPARE(w->mode(), C::Mode::Browse);

    // No desktop mail program: said so, and the slip stays on hold.
    launches = false;
    m_messages->clear();
    w->MailOrderSheet();
    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("メールを送るプログラムが見つかりませんでした。伝票は「保留」のままです。")});
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("保留"));

    launches = true;
    m_messages->clear();
    // The slip is in Browse, so there is nothing to save first and one answer is enough.
    m_messages->answer(MsgAnswer::Yes);
    w->MailOrderSheet();
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("発注"));
    QCOMPARE(w->mode(), C::Mode::Edit);
    // The window already shows 発注, but this is an edit like any other: the table keeps 保留 until
    // the slip is saved.
    QCOMPARE(t->scalar(QStringLiteral("SELECT Card FROM SireMast")).toString(), QStringLiteral("保留"));
    w->ePost->trigger();
    QCOMPARE(t->scalar(QStringLiteral("SELECT Card FROM SireMast")).toString(), QStringLiteral("発注"));

    // The order sheet of an ordered slip changes nothing more.
    TPrevX canvas;
    PrintSettings ps;
    QVERIFY(w->PrintOrderSheet(canvas, ps));
    QCOMPARE(canvas.PageCount(), 1);
    QCOMPARE(w->mode(), C::Mode::Browse);

    // An address that would add recipients is refused, naming the field.
    DbQuery(t.db(), QStringLiteral("UPDATE Supplier SET eMail = 'a@b.jp,c@d.jp'")).exec();
    m_messages->clear();
    opened.clear();
    w->MailOrderSheet();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("仕入先登録の「E-Mail」に使えない文字（,）があります。")});
    QVERIFY(opened.isEmpty());
}

void tst_SiireSlipWindow::listPageDocumentsAreOfTheSelectedSlip_data()
{
    QTest::addColumn<bool>("byMail");
    QTest::newRow("order sheet") << false;
    QTest::newRow("mail") << true;
}

// On the list page the order sheet and the mail are of the slip selected there, not of the one the
// slip page showed last; the 保留 -> 発注 change they make stays until it is saved or answered.
void tst_SiireSlipWindow::listPageDocumentsAreOfTheSelectedSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, byMail);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int beef = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    const int rice = addFood(t.db(), s, QStringLiteral("F2"), QStringLiteral("米"), 500, Standard);
    // New slips start in 保留, so that both kinds of document have a state to change.
    m_dm->ini().writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("NewOp"), 0);
    connect(t);
    auto w = open();
    QList<QUrl> opened;
    w->OpenUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    // After the loop the slip page holds the second slip, the one with rice, while the first calls
    // below select the other one in the list.
    QList<qint64> ids;
    for (int food : {beef, rice}) {
        w->eAdd->trigger();
        w->PutFoodInRow(1, food);
        type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("2"));
        w->ePost->trigger();
        QCOMPARE(w->mode(), C::Mode::Browse);
        ids << w->slip().slip.head.ID;
    }
    // The document of the list's selected slip; the slip page showed the other one last.
    const auto send = [&](qint64 id, const QString &name, const QString &other) {
        QVERIFY(w->DBGridEx1->locate(QStringLiteral("ID"), id));
        m_messages->clear();
        opened.clear();
        if (byMail) {
            m_messages->answer(MsgAnswer::Yes); // sent
            w->MailOrderSheet();
            QCOMPARE(opened.size(), 1);
            const QString body = QUrlQuery(opened[0]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
            // The name of the other slip's food must be missing too, which rules out a document of
            // the wrong slip.
            QVERIFY2(body.contains(name) && !body.contains(other), qPrintable(body));
        } else {
            TPrevX canvas;
            PrintSettings ps;
            QVERIFY(w->PrintOrderSheet(canvas, ps));
            QStringList texts;
            for (const PageItem &item : canvas.Page(0).items)
                texts << item.text;
            // The printed texts are joined with a bar between them, so a name cannot arise by
            // chance from the ends of two neighbouring items.
            QVERIFY(texts.join(u'|').contains(name));
            QVERIFY(!texts.join(u'|').contains(other));
        }
        // Making the document loads the selected slip into the window, and the change of its state
        // leaves it in Edit.
        QCOMPARE(w->slip().slip.head.ID, id);
        QCOMPARE(w->ProsMsg->text(), QStringLiteral("発注"));
        QCOMPARE(w->mode(), C::Mode::Edit);
    };
    const auto card = [&](qint64 id) {
        return t->scalar(QStringLiteral("SELECT Card FROM SireMast WHERE ID = %1").arg(id)).toString();
    };
    w->PageControl1->setCurrentIndex(0);
    send(ids[0], QStringLiteral("牛肉"), QStringLiteral("米"));

    // The slip page shows the change on its slip, not the stored state; leaving it asks.
    w->PageControl1->setCurrentIndex(1);
    QCOMPARE(w->slip().slip.head.ID, ids[0]);
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("発注"));
    QCOMPARE(w->mode(), C::Mode::Edit);
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    w->PageControl1->setCurrentIndex(0);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("編集中のデータを保存しますか？")});
    QCOMPARE(card(ids[0]), QStringLiteral("発注"));

    // A change pending on one slip while the list selects another: asked before the slip page
    // loads the other one.
    send(ids[1], QStringLiteral("米"), QStringLiteral("牛肉"));
    // Selecting another row does not ask yet. The question comes with the change to the slip page,
    // because that is where the other slip would replace the edited one.
    QVERIFY(w->DBGridEx1->locate(QStringLiteral("ID"), ids[0]));
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    w->PageControl1->setCurrentIndex(1);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("編集中のデータを保存しますか？")});
    // The answer Yes must save the slip that was pending, ids[1], and not the one newly selected.
    QCOMPARE(card(ids[1]), QStringLiteral("発注"));
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    QCOMPARE(w->slip().slip.head.ID, ids[0]);
    QCOMPARE(w->mode(), C::Mode::Browse);

    // A display period without slips: the slip page still holds the one shown last, but from the
    // list there is no slip to send.
    DbQuery(t.db(), QStringLiteral("UPDATE SireMast SET HachuDate = ?")).bind(0, QDate(2001, 4, 1)).exec();
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 5);
    w->PageControl1->setCurrentIndex(0);
    w->eRefresh->trigger();
    QCOMPARE(w->DBGridEx1->recordCount(), 0);
    m_messages->clear();
    opened.clear();
    if (byMail) {
        w->MailOrderSheet();
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("メールで送る伝票はありません。")});
        QVERIFY(opened.isEmpty());
    } else {
        TPrevX canvas;
        PrintSettings ps;
        // Printing answers false and mailing gives a message; in both cases the slip still held
        // must not be used in place of a selected one.
        QVERIFY(!w->PrintOrderSheet(canvas, ps));
    }
    QCOMPARE(w->mode(), C::Mode::Browse);
    QCOMPARE(card(ids[0]), QStringLiteral("発注"));
}

void tst_SiireSlipWindow::registered()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: the window's registration reads no database");
    WindowRegistry registry;
    // A fresh registry is filled by the same function the program uses, and the window must be
    // found there under its class name as a child window.
    RegisterPurchasingWindows(registry);
    QVERIFY(registry.has(QStringLiteral("TfmSiireSlip")));
    QVERIFY(registry.isChild(QStringLiteral("TfmSiireSlip")));
}

namespace {

// A slip stored through the service with one line of the food (quantity 2, received).
qint64 storeSlip(Db &db, qint64 supplierId, int foodId, const QDate &date)
{
    ScriptedMessages quiet;
    PurchaseSlipEdit edit;
    edit.slip.head.Card = QStringLiteral("入荷");
    edit.slip.head.SupplierID = supplierId;
    edit.slip.head.Fix_0 = 2;
    edit.slip.head.Taxjob = 1;
    edit.slip.head.HachuDate = edit.slip.head.SiireDate = date;
    // The closing is the last day of the month and the payment ten days later, which matches the
    // greengrocer's terms: April 1 gives April 30 and May 10.
    edit.slip.head.SimeDate = QDate(date.year(), date.month(), date.daysInMonth());
    edit.slip.head.SihaDate = edit.slip.head.SimeDate.addDays(10);
    SireDetlRow l;
    l.ItemNo = 1;
    l.FoodsID = foodId;
    l.Number = 2;
    l.Kenpin = true;
    l.Price = Currency::fromYen(1000);
    edit.slip.lines << l;
    return SavePurchaseSlip(db, edit) ? edit.slip.head.ID : 0;
}

// A stand-in for a dialog of the program: runs react when shown and closes with result.
WindowRegistry::DialogFactory standIn(std::function<void()> react, int result)
{
    return [react, result](Services &, QWidget *parent) {
        auto dialog = std::make_unique<QDialog>(parent);
        // The timer fires once an event loop runs, that is, after the caller has shown the dialog.
        // With the dialog as its context it is dropped if the dialog is destroyed first. The plain
        // pointer is needed because the unique_ptr is handed to the caller.
        QTimer::singleShot(0, dialog.get(), [d = dialog.get(), react, result] {
            react();
            d->done(result);
        });
        return dialog;
    };
}

} // namespace

void tst_SiireSlipWindow::pickerFillsTheLine_data()
{
    // newOp decides the expected check: with 2 the slip is received and the check is set, with 0
    // and 1 it is not. taxMode 0 makes the shown price differ from the net price.
    QTest::addColumn<bool>("bySpace");
    QTest::addColumn<bool>("supplierFoodsOnly");
    QTest::addColumn<int>("newOp");
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<bool>("otherSuppliersFood");
    QTest::addColumn<int>("foodPrice");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("check");
    // The button takes the filter from the check box, Space from the setting; both are the same
    // check box state here but reached by the two ways. The slip's supplier cuts tax fractions,
    // the other supplier rounds them up: 999 + 99.9 tax is 1098 on the slip.
    QTest::newRow("button, the supplier's foods, received") << false << true << 2 << 1 << false << 1000 << "1000" << "1000" << "-1";
    // 1098.9 cut is 1098. If the other supplier's rule to round up were used, or ordinary
    // rounding, the price would be 1099.
    QTest::newRow("button, every supplier, tax included") << false << false << 2 << 0 << true << 999 << "1098" << "999" << "-1";
    QTest::newRow("Space, the supplier's foods, on hold") << true << true << 0 << 1 << false << 1000 << "1000" << "1000" << "0";
    QTest::newRow("Space, every supplier, ordered") << true << false << 1 << 1 << true << 1000 << "1000" << "1000" << "0";
}

// The picker opens on the slip's supplier or on every supplier; the food picked fills the current
// row like a typed code: the price in the slip's tax mode, the check by the slip's state, the
// quantity typed before kept, and the slip worked out again.
void tst_SiireSlipWindow::pickerFillsTheLine()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, bySpace);
    QFETCH(bool, supplierFoodsOnly);
    QFETCH(int, newOp);
    QFETCH(int, taxMode);
    QFETCH(bool, otherSuppliersFood);
    QFETCH(int, foodPrice);
    QFETCH(QString, price);
    QFETCH(QString, net);
    QFETCH(QString, check);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addSupplier(t.db(), QStringLiteral("A1"), QStringLiteral("青果の丸十"), 31, 1, 10, 2, taxMode);
    const qint64 other = addSupplier(t.db(), QStringLiteral("B2"), QStringLiteral("魚河岸"), 31, 1, 10);
    addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    const int tuna = addFood(t.db(), other, QStringLiteral("F2"), QStringLiteral("鮪"), foodPrice, Standard);
    // Gives the slip's supplier 1, cutting, and every other one 2, rounding up, so a price worked
    // out with the wrong supplier's rule is off by one yen.
    DbQuery(t.db(), QStringLiteral("UPDATE Supplier SET TaxFrac = CASE WHEN ID = ? THEN 1 ELSE 2 END")).bind(0, s).exec();
    m_dm->ini().writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("NewOp"), newOp);
    // The setting is written before the window opens, and the check box takes its state from it.
    m_dm->ini().writeBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), supplierFoodsOnly);
    connect(t);
    auto w = open();
    QCOMPARE(w->SupFoods->isChecked(), supplierFoodsOnly);
    w->eAdd->trigger();
    QCOMPARE(w->slip().slip.head.SupplierID, s);
    // The name cell offers the picker's button.
    QCOMPARE(w->SireGrid1->columnSpec(C::cName).editor, CellEditor::Ellipsis);
    // The cell must count as editable even in a row without a food, or its button could not be
    // used where it is needed most.
    QVERIFY(w->SireGrid1->canEditCell(2, C::cName));
    type(w->SireGrid1, 2, C::cQuantity, QStringLiteral("3")); // no food yet: cleared
    QCOMPARE(w->SireGrid1->cellText(2, C::cQuantity), QString());

    int shown = 0;
    // mode and filtered start with values the purchase slip never asks for, so the comparisons
    // below prove that the dialog set them.
    TCostDlgMode mode = TCostDlgMode::CostSheet;
    qint64 filtered = -1;
    QStringList offered;
    // Takes the place of showing the dialog: it notes how the picker was opened, chooses the
    // wanted food and presses OK. A dialog of another kind is cancelled.
    w->dialogRunner = [&](QDialog &d) {
        auto *dlg = qobject_cast<TfmCostDlg *>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        ++shown;
        mode = dlg->mode();
        filtered = dlg->filter().supplierID;
        dlg->OpenLists(0);
        for (const PickedFood &f : dlg->foods())
            offered << f.FoodsName;
        const QString wanted = otherSuppliersFood ? QStringLiteral("鮪") : QStringLiteral("牛肉");
        // The list of foods counts from 0 but the rows of the grid from 1, hence i + 1.
        for (int i = 0; i < int(dlg->foods().size()); ++i)
            if (dlg->foods()[std::size_t(i)].FoodsName == wanted)
                dlg->DBGridEx1->setCurrentCell(i + 1, 1);
        if (shown == 2 && QTest::currentDataTag() == QByteArray("button, every supplier, tax included")) {
            dlg->resize(720, 400);
            KeepPicture(dlg, QStringLiteral("purchase-picker"));
        }
        dlg->Btn_OKClick();
        return dlg->result();
    };
    // A cancelled picker changes nothing.
    w->dialogRunner = [&, run = w->dialogRunner](QDialog &d) {
        if (shown == 0) {
            ++shown;
            return int(QDialog::Rejected);
        }
        return run(d);
    };
    w->SireGrid1->setCurrentCell(2, C::cName);
    auto pick = [&] {
        // Space is a real key press on the grid, the button a signal sent by hand; both must lead
        // to the same picker.
        if (bySpace)
            QTest::keyClick(w->SireGrid1, Qt::Key_Space);
        else
            Q_EMIT w->SireGrid1->ellipsisClicked(2, C::cName);
    };
    pick();
    QCOMPARE(shown, 1);
    // A cancelled picker leaves the row empty.
    QCOMPARE(w->SireGrid1->cellText(2, C::cName), QString());
    QCOMPARE(w->mode(), C::Mode::Insert);

    pick();
    QCOMPARE(shown, 2);
    QCOMPARE(mode, TCostDlgMode::PurchaseSlip);
    // 0 stands for no filter, so the foods of every supplier are offered.
    QCOMPARE(filtered, supplierFoodsOnly ? s : 0);
    QCOMPARE(offered.contains(QStringLiteral("鮪")), !supplierFoodsOnly);
    const QString name = otherSuppliersFood ? QStringLiteral("鮪") : QStringLiteral("牛肉");
    QCOMPARE(w->SireGrid1->cellText(2, C::cName), name);
    QCOMPARE(w->SireGrid1->cellText(2, C::cPrice), price);
    QCOMPARE(w->SireGrid1->cellText(2, C::cNetPrice), net);
    QCOMPARE(w->SireGrid1->cellText(2, C::cCheck), check);
    QCOMPARE(w->SireGrid1->cellText(2, C::cUnit), QStringLiteral("袋"));
    if (otherSuppliersFood)
        QCOMPARE(w->SireGrid1->cellText(2, C::cFoodsID), QString::number(tuna));
    type(w->SireGrid1, 2, C::cQuantity, QStringLiteral("2"));
    // Two of the food at the shown price. With tax included this is 2 x 1098 = 2196, the price
    // already rounded and then multiplied.
    QCOMPARE(w->SireGrid1->cellText(2, C::cAmount), QString::number(2 * price.toInt()));
    QCOMPARE(w->SireGrid2->cellText(1, 6), QString::number(2 * price.toInt()));
    if (QTest::currentDataTag() == QByteArray("button, every supplier, tax included")) {
        w->SireGrid1->setCurrentCell(2, C::cName);
        KeepPicture(w.get(), QStringLiteral("purchase-slip-picked"));
    }
    // Picking again in the same row keeps its quantity and works the slip out at once.
    pick();
    QCOMPARE(w->SireGrid1->cellText(2, C::cQuantity), QStringLiteral("2"));
    QCOMPARE(w->SireGrid2->cellText(1, 6), QString::number(2 * price.toInt()));
    QCOMPARE(m_messages->texts(), QStringList());

    w->ePost->trigger();
    QCOMPARE(w->mode(), C::Mode::Browse);
    DbQuery q(t.db(), QStringLiteral("SELECT ItemNo, FoodsID, Number, SubTotal FROM SireDetl WHERE ItemNo < 9000"));
    QVERIFY(q.first());
    // The line is stored under its row number 2, though row 1 is empty.
    QCOMPARE(q.integer(0), 2);
    QCOMPARE(q.integer(1), otherSuppliersFood ? tuna : w->SireGrid1->cellText(2, C::cFoodsID).toInt());
    QCOMPARE(q.real(2), 2.0);
    QCOMPARE(q.money(3), Currency::fromYen(2 * price.toInt()));
    // The empty row 1 must not have been stored as a line.
    QVERIFY(!q.next());
}

// Without a supplier there is nothing to pick for.
void tst_SiireSlipWindow::pickerNeedsASupplier()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    // The register has no supplier at all, and no new slip was begun.
    connect(t);
    auto w = open();
    bool shown = false;
    w->dialogRunner = [&](QDialog &) {
        shown = true;
        return int(QDialog::Rejected);
    };
    w->PickFoodByDialog(1, true);
    QVERIFY(!shown);
    // The message comes in place of the dialog, not after it.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("仕入先を選択して下さい。")});
}

// オプション opens the options on their page of slips, after the question about an edited slip;
// what the page sets (the display period, the state of new slips) applies at once.
void tst_SiireSlipWindow::optionsApplyAtOnce()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    // A slip from 2001 is in the list as long as all periods are shown and drops out as soon as
    // the period begins with this month.
    storeSlip(t.db(), s, f, QDate(2001, 2, 3));
    connect(t);
    {
        // The services know no registry yet, so the action is hidden.
        auto w = open();
        QVERIFY(!w->eOption->isVisible()); // no options dialog in this program
    }
    int page = -1;
    // Declared before the window that uses it, so it is still there when that window is destroyed.
    WindowRegistry registry;
    registry.addDialog(QStringLiteral("TfmEnvOption"),
                       standIn(
                           [this] {
                               // Does what the options dialog would do when it is confirmed: it
                               // changes the period and the state of new slips in the settings.
                               m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 5);
                               m_dm->ini().writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("NewOp"), 0);
                           },
                           QDialog::Accepted),
                       [&](QWidget *, int item) { page = item; });
    // Set before the next window is opened, because the visibility of the action is compared right
    // after opening.
    m_services->registry = &registry;
    auto w = open();
    QVERIFY(w->eOption->isVisible());
    KeepPicture(w->ToolBar1, QStringLiteral("purchase-toolbar"));
    QCOMPARE(w->DBGridEx1->recordCount(), 1);
    QVERIFY(w->LocateSlip(w->DBGridEx1->currentValue(QStringLiteral("ID")).toLongLong()));
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("5"));
    QCOMPARE(w->mode(), C::Mode::Edit);
    // Must be queued before the trigger, as the question about the edit comes before the dialog.
    m_messages->answer(MsgAnswer::No);
    w->eOption->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("編集中のデータを保存しますか？")});
    // The factory's last argument received the page number; it was -1 before, so 3 proves that the
    // window asked for its own page.
    QCOMPARE(page, 3);
    // 今月以降: the slip of 2001 is out of the list.
    QCOMPARE(w->DBGridEx1->recordCount(), 0);
    QCOMPARE(w->statusText(), QStringLiteral("今月以降 のデータを表示対象としています。"));
    w->eAdd->trigger();
    QCOMPARE(w->ProsMsg->text(), QStringLiteral("保留"));
    // The quantity 5 was dropped by the answer No, so the stored slip still has the 2 of
    // storeSlip().
    QCOMPARE(t->scalar(QStringLiteral("SELECT Number FROM SireDetl WHERE ItemNo = 1")).toDouble(), 2.0);
}

// 仕入摘要 in the grid menu opens the register of the remark phrases; the totals row offers a new
// phrase once the list is read again.
void tst_SiireSlipWindow::phraseRegisterFromTheGridMenu()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    {
        auto w = open();
        // As with the options, the menu entry is hidden when there is no dialog it could open.
        QVERIFY(!w->mSireNote->isVisible());
    }
    int opened = 0;
    WindowRegistry registry;
    registry.addDialog(QStringLiteral("TfmClsSiireNote"),
                       standIn(
                           [&] {
                               ++opened;
                               // The phrase is written through the test's own connection while the
                               // dialog is open, as its register would store it.
                               DbQuery(t.db(), QStringLiteral("INSERT INTO SireNote (SireNote) VALUES (?)"))
                                   .bind(0, QStringLiteral("朝一番に納品"))
                                   .exec();
                           },
                           QDialog::Rejected));
    m_services->registry = &registry;
    auto w = open();
    QVERIFY(w->mSireNote->isVisible());
    w->PageControl1->setCurrentIndex(1);
    w->PopupMenu2->popup(w->SireGrid1->mapToGlobal(QPoint(200, 60)));
    KeepPicture(w->PopupMenu2, QStringLiteral("purchase-grid-menu"));
    w->PopupMenu2->close();
    QCOMPARE(w->mSireNote->text(), QStringLiteral("仕入摘要"));
    QVERIFY(w->PopupMenu2->actions().contains(w->mSireNote));
    w->mSireNote->trigger();
    QCOMPARE(opened, 1);
    // Closing the dialog does not change the choices yet; they are read again by 更新 below.
    QVERIFY(!w->SireGrid2->columnSpec(1).items.contains(QStringLiteral("朝一番に納品")));
    w->eRefresh->trigger();
    QVERIFY(w->SireGrid2->columnSpec(1).items.contains(QStringLiteral("朝一番に納品")));
}

// A slip with lines keeps its supplier; Ctrl+click on the label frees the supplier boxes (and a
// second one locks them again), so that the slip can take another supplier with its terms.
// Lines move by dragging their row numbers and are stored in their new rows; the grid menu's cut,
// copy and paste work on the current cell as typing does.
void tst_SiireSlipWindow::rowDragAndClipboard()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int beef = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    const int rice = addFood(t.db(), s, QStringLiteral("F2"), QStringLiteral("米"), 500, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->PutFoodInRow(1, beef);
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("2"));
    w->PutFoodInRow(2, rice);
    type(w->SireGrid1, 2, C::cQuantity, QStringLiteral("1"));
    w->ePost->trigger();
    QCOMPARE(w->mode(), C::Mode::Browse);
    const qint64 id = w->slip().slip.head.ID;

    QVERIFY(w->SireGrid1->verticalHeader()->sectionsMovable());
    // Moves row 1 to place 3. Beef goes from 1 to 3, rice moves up from 2 to 1, and the empty row
    // 3 becomes row 2.
    w->SireGrid1->verticalHeader()->moveSection(1, 3);
    // The move counts as an edit by itself, without anything typed.
    QCOMPARE(w->mode(), C::Mode::Edit);
    QCOMPARE(w->SireGrid1->cellText(1, C::cName), QStringLiteral("米"));
    QCOMPARE(w->SireGrid1->cellText(3, C::cName), QStringLiteral("牛肉"));
    w->ePost->trigger();
    QCOMPARE(w->mode(), C::Mode::Browse);
    // The line is looked up by its food, so the number read is the new row it was stored in.
    QCOMPARE(t->scalar(QStringLiteral("SELECT ItemNo FROM SireDetl WHERE ID = %1 AND FoodsID = %2").arg(id).arg(beef)).toInt(), 3);
    QCOMPARE(t->scalar(QStringLiteral("SELECT ItemNo FROM SireDetl WHERE ID = %1 AND FoodsID = %2").arg(id).arg(rice)).toInt(), 1);

    // The actions are found by object name, so these names must stay even if the visible texts
    // change.
    auto *cut = w->PopupMenu2->findChild<QAction *>(QStringLiteral("EditCut"));
    auto *copy = w->PopupMenu2->findChild<QAction *>(QStringLiteral("EditCopy"));
    auto *paste = w->PopupMenu2->findChild<QAction *>(QStringLiteral("EditPaste"));
    QVERIFY(cut && copy && paste);
    QCOMPARE(cut->text(), QStringLiteral("切り取り"));
    QCOMPARE(copy->text(), QStringLiteral("コピー"));
    QCOMPARE(paste->text(), QStringLiteral("貼り付け"));
    w->SireGrid1->setCurrentCell(3, C::cQuantity);
    copy->trigger();
    // Row 3 is beef with the quantity 2; the whole text of the cell is copied.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2"));
    w->SireGrid1->setCurrentCell(1, C::cQuantity);
    paste->trigger();
    QCOMPARE(w->SireGrid1->cellText(1, C::cQuantity), QStringLiteral("2"));
    // The pasted 2 goes through the same steps as a typed one: rice at 500 now comes to 1000
    // without a further command.
    QCOMPARE(w->SireGrid1->cellText(1, C::cAmount), QStringLiteral("1000"));
    QCOMPARE(w->mode(), C::Mode::Edit);
    // Emptied so that the 2 found after the cut can only come from the cut.
    QApplication::clipboard()->clear();
    cut->trigger();
    QCOMPARE(w->SireGrid1->cellText(1, C::cQuantity), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2"));
    // A cell that takes no typing takes no paste either.
    w->SireGrid1->setCurrentCell(1, C::cAmount);
    paste->trigger();
    // The amount is 0 because the quantity was cut. The clipboard still holds a 2, so a paste that
    // went through would show here.
    QCOMPARE(w->SireGrid1->cellText(1, C::cAmount), QStringLiteral("0"));
}

void tst_SiireSlipWindow::ctrlClickFreesTheSupplier()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const qint64 b = addSupplier(t.db(), QStringLiteral("B2"), QStringLiteral("魚河岸"), 20, 1, 10);
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->PutFoodInRow(1, f);
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("2"));
    // The line with a food locks the boxes; a plain click on the label must not change that, only
    // one with Ctrl.
    QVERIFY(!w->DB_SiireName->isEnabled());
    QTest::mouseClick(w->SupplierLabel, Qt::LeftButton);
    QVERIFY(!w->DB_SiireName->isEnabled());
    QTest::mouseClick(w->SupplierLabel, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(w->DB_SiireName->isEnabled());
    QVERIFY(w->SuppCode->isEnabled());
    QTest::mouseClick(w->SupplierLabel, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(!w->DB_SiireName->isEnabled());
    QTest::mouseClick(w->SupplierLabel, Qt::LeftButton, Qt::ControlModifier);
    // activated() is what the combo box sends when the user chooses. The index is found by the
    // supplier's ID, which the entries carry as their data.
    Q_EMIT w->DB_SiireName->activated(w->DB_SiireName->findData(b));
    QCOMPARE(w->slip().slip.head.SupplierID, b);
    QCOMPARE(w->SuppCode->text(), QStringLiteral("B2"));
    QVERIFY(w->statusText().contains(QStringLiteral("[20日締.翌月.10日]")));
    // The line stays with its price and total, although its food is registered with the former
    // supplier; only the terms change.
    QCOMPARE(w->SireGrid1->cellText(1, C::cName), QStringLiteral("牛肉"));
    QCOMPARE(w->SireGrid2->cellText(1, 6), QStringLiteral("2000"));
    QVERIFY(!w->DB_SiireName->isEnabled()); // the lines lock it again
}

// The food list on the left opens as wide as it was left.
void tst_SiireSlipWindow::foodPanelKeepsItsWidth()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    addGreengrocer(t.db());
    connect(t);
    IniFile &ini = m_dm->ini();
    const QString section = QStringLiteral("SiireSlip");
    const QString key = QStringLiteral("SelectPanelWidth");
    {
        auto w = open();
        w->close(); // never shown: the default stays
    }
    // The fallback of -1 shows that 240 was really written when the window closed. The splitter
    // was never laid out, so its sizes at that moment say nothing about the user's wish.
    QCOMPARE(ini.readInteger(section, key, -1), 240);
    ini.writeInteger(section, key, 300);
    {
        auto w = open();
        // A new slip brings up the slip page, where the splitter gets its stored width. Until that
        // page has been shown, the width cannot be read.
        w->eAdd->trigger();
        QCOMPARE(w->Splitter1->sizes().value(0), 300);
        w->Splitter1->setSizes({333, w->Splitter1->width() - 333});
        // The new slip is still open, so closing asks whether to save it; with No the width is
        // kept all the same.
        m_messages->answer(MsgAnswer::No);
        w->close();
    }
    QCOMPARE(ini.readInteger(section, key, -1), 333);
    auto w = open();
    w->PageControl1->setCurrentIndex(1);
    QCOMPARE(w->Splitter1->sizes().value(0), 333);
}

void tst_SiireSlipWindow::elapsedSeconds_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("afterRefresh");
    QTest::addColumn<QString>("afterLoad");
    // The ticks are milliseconds: 12500 - 10000 is 2.5 seconds for the list, and 20250 - 20000 is
    // 0.25 seconds for the slip.
    QTest::newRow("shown") << true << "2.5" << "0.25";
    QTest::newRow("not shown") << false << "全期間 のデータを表示対象としています。"
                               << "全期間 のデータを表示対象としています。";
}

// Panel 0 shows the seconds the list and the slip took when the run shows elapsed times.
void tst_SiireSlipWindow::elapsedSeconds()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    QFETCH(bool, shown);
    QFETCH(QString, afterRefresh);
    QFETCH(QString, afterLoad);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    const qint64 id = storeSlip(t.db(), s, f, QDate(2024, 4, 1));
    connect(t);
    auto w = open();
    // Set after the window is open, and the clock below is also put in afterwards, so the reading
    // at opening uses up none of the four ticks.
    m_dm->flags.ShowElapsedTime = shown;
    QList<qint64> ticks{10000, 12500, 20000, 20250};
    // Each measurement takes two values, the start and the end. A call beyond the four gets 0,
    // which would give a visibly wrong time and not a crash.
    w->Ticks = [&] { return ticks.isEmpty() ? qint64(0) : ticks.takeFirst(); };
    w->eRefresh->trigger();
    QCOMPARE(w->statusText(), afterRefresh);
    QVERIFY(w->LocateSlip(id));
    QCOMPARE(w->statusText(), afterLoad);
}

// A user who may only read the database: 参照, no writing action, no row command or picker, the
// cells give back what was typed, and nothing reaches the database.
void tst_SiireSlipWindow::readOnlyWritesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const qint64 b = addSupplier(t.db(), QStringLiteral("B2"), QStringLiteral("魚河岸"), 20, 1, 10);
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    m_dm->ini().writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("NewOp"), 1);
    // The slip and the registers are stored before the session changes to the restricted user, who
    // could not write them.
    const qint64 id = storeSlip(t.db(), s, f, QDate(2024, 4, 1));
    // Whether such a user can be had depends on the engine and on where the test runs. If not,
    // why() gives the reason and the test is skipped.
    const ReadOnlyUser reader(t);
    if (!reader.why().isEmpty())
        QSKIP(qPrintable(reader.why()));
    connect(t, reader.user(), reader.password());
    // Read through the test's connection: the number of slips and lines, the state and the
    // supplier in one string, so that one comparison covers them all.
    const auto stored = [&] {
        return t->scalar(QStringLiteral("SELECT COUNT(*) FROM SireMast")).toString() + u'/'
               + t->scalar(QStringLiteral("SELECT COUNT(*) FROM SireDetl")).toString() + u'/'
               + t->scalar(QStringLiteral("SELECT Card FROM SireMast")).toString() + u'/'
               + t->scalar(QStringLiteral("SELECT SupplierID FROM SireMast")).toString();
    };
    const QString before = stored();
    {
        auto w = open();
        bool picked = false;
        // If the picker were opened after all, it would be noted and cancelled, and the test would
        // not hang on it.
        w->dialogRunner = [&](QDialog &) {
            picked = true;
            return int(QDialog::Rejected);
        };
        QVERIFY(w->readOnly());
        QVERIFY(w->LocateSlip(id));
        for (QAction *a : {w->eAdd, w->ePost, w->eCancel, w->eDelete, w->eCalc})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(w->ePrint->isEnabled());
        QVERIFY(w->SireGrid1->isReadOnly());
        QVERIFY(!w->SireGrid1->canEditCell(1, C::cQuantity));
        QVERIFY(!w->SireGrid1->canEditCell(1, C::cName)); // no picker button
        // The menu's entries are set when the menu is asked for, so it is requested before they
        // are checked, and closed again.
        Q_EMIT w->SireGrid1->customContextMenuRequested(QPoint(5, 5));
        for (QAction *a : {w->mInsertRow, w->mDeleteRow, w->mClearRow, w->mFillAll})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        w->PopupMenu2->close();

        // Whatever the user does leaves the slip as stored.
        type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("9"));
        QCOMPARE(w->SireGrid1->cellText(1, C::cQuantity), QStringLiteral("2"));
        w->SireGrid1->setCurrentCell(1, C::cCode);
        // Called directly and not through the disabled actions: each of these methods has to
        // refuse by itself, since other code can call them too.
        w->InsertRow();
        w->DeleteRow();
        w->ClearRow();
        w->FillAllFoods();
        w->PressStatusButton();
        w->PickFoodByDialog(1, true);
        w->SireGrid1->setCurrentCell(1, C::cName);
        QTest::keyClick(w->SireGrid1, Qt::Key_Space);
        QTest::mouseClick(w->SupplierLabel, Qt::LeftButton, Qt::ControlModifier);
        w->ChooseSupplier(b);
        w->ChooseTaxMode(0);
        w->NewSlip();
        QVERIFY(!picked);
        QVERIFY(!w->DB_SiireName->isEnabled());
        // An insert that went through would have made 101 rows.
        QCOMPARE(w->SireGrid1->rowCount(), 100);
        QCOMPARE(w->SireGrid1->cellText(1, C::cName), QStringLiteral("牛肉"));
        QCOMPARE(w->ProsMsg->text(), QStringLiteral("入荷"));
        QCOMPARE(w->Zei->currentIndex(), 1);
        QCOMPARE(w->mode(), C::Mode::Browse);
        QVERIFY(!w->SaveSlip());
        QVERIFY(!w->DeleteSlip());
        w->ePost->trigger();
        w->eDelete->trigger();
        // The reader is not bothered with a message or a question, not even by the refused save
        // and delete.
        QCOMPARE(m_messages->texts(), QStringList());
        w->close();
    }
    QCOMPARE(stored(), before);
    // The session is ended here because reader and t are destroyed at the end of this function,
    // before cleanup() releases the Tdm. The user should have no open connection by then.
    m_dm->disconnect();
}

// The list's position in the main status bar as "n / m", and the question before an edited slip is
// left asked in a question box.
void tst_SiireSlipWindow::positionAndLeaveQuestion()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    const qint64 first = storeSlip(t.db(), s, f, QDate(2024, 4, 1));
    storeSlip(t.db(), s, f, QDate(2024, 4, 2));
    connect(t);
    // Has to exist before the window opens, because the window reports its position while opening.
    RecordingStatus status;
    auto w = open();
    // The window opens on the last slip of the list, so 2 / 2 and not 1 / 2.
    QCOMPARE(status.panelText(1), QStringLiteral("2 / 2"));
    QVERIFY(w->LocateSlip(first));
    QCOMPARE(status.panelText(1), QStringLiteral("1 / 2"));
    type(w->SireGrid1, 1, C::cQuantity, QStringLiteral("5"));
    QCOMPARE(w->mode(), C::Mode::Edit);

    m_messages->answer(MsgAnswer::No);
    // The list already stands on the first of two slips, so this is a real move and the edit has
    // to be settled first. With No it goes on, and the position becomes 2 / 2.
    w->eLast->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("編集中のデータを保存しますか？")});
    QCOMPARE(m_messages->messages().front().kind, MsgKind::Question);
    QCOMPARE(w->mode(), C::Mode::Browse);
    QCOMPARE(status.panelText(1), QStringLiteral("2 / 2"));
}

// キャンセル of a new slip takes the supplier's terms out of the status bar: the display period and
// the position of the slip shown come back.
void tst_SiireSlipWindow::cancelLeavesNoTextOfTheSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    storeSlip(t.db(), s, f, QDate(2024, 4, 1));
    connect(t);
    RecordingStatus status;
    auto w = open();
    const QString period = QStringLiteral("全期間 のデータを表示対象としています。");
    // With a stored slip shown the status bar has the display period, which is the text that has
    // to come back after the cancel.
    QCOMPARE(w->statusText(), period);
    QCOMPARE(status.panelText(1), QStringLiteral("1 / 1"));
    w->eAdd->trigger();
    QVERIFY2(w->statusText().startsWith(QStringLiteral("仕入先登録情報：")), qPrintable(w->statusText()));
    w->eCancel->trigger();
    QCOMPARE(w->mode(), C::Mode::Browse);
    QCOMPARE(w->statusText(), period);
    // The window's own text and the one in the main status bar are checked apart, since a correct
    // text in one does not prove the other.
    QCOMPARE(status.panelText(0), period);
    QCOMPARE(status.panelText(1), QStringLiteral("1 / 1"));
    // Changing the page writes the status bar anew, so the terms of the dropped slip must not turn
    // up again here.
    w->PageControl1->setCurrentWidget(w->ListPage);
    QCOMPARE(status.panelText(0), period);
}

// 削除 on the list page deletes the slip selected there, not the one the slip page showed last.
void tst_SiireSlipWindow::deleteFromTheListIsOfTheSelectedSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s = addGreengrocer(t.db());
    const int f = addFood(t.db(), s, QStringLiteral("F1"), QStringLiteral("牛肉"), 1000, Standard);
    const qint64 shown = storeSlip(t.db(), s, f, QDate(2024, 4, 1));
    const qint64 selected = storeSlip(t.db(), s, f, QDate(2024, 4, 2));
    QVERIFY(shown > 0 && selected > 0);
    // Counts every row of the slip in the detail table, without leaving out any numbers, so rows
    // left behind by the delete would be seen.
    const auto lines = [&](qint64 id) {
        return t->scalar(QStringLiteral("SELECT COUNT(*) FROM SireDetl WHERE ID = %1").arg(id)).toInt();
    };
    const int shownLines = lines(shown);
    QVERIFY(shownLines > 0 && lines(selected) > 0);
    connect(t);
    auto w = open();
    // The slip page shows the first slip, then the list selects the second one. From here on the
    // slip held by the window and the slip selected are not the same, which is the case the delete
    // has to get right.
    QVERIFY(w->LocateSlip(shown));
    w->PageControl1->setCurrentWidget(w->DetailPage);
    QCOMPARE(w->slip().slip.head.ID, shown);
    w->PageControl1->setCurrentWidget(w->ListPage);
    QVERIFY(w->DBGridEx1->locate(QStringLiteral("ID"), selected));

    m_messages->clear();
    // Answers the question that comes before a delete.
    m_messages->answer(MsgAnswer::Yes);
    w->eDelete->trigger();
    const auto ids = [&] {
        QList<qint64> out;
        DbQuery q(t.db(), QStringLiteral("SELECT ID FROM SireMast ORDER BY ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    };
    // The slip shown must still be there with all its rows, and the selected one must be gone from
    // both tables.
    QCOMPARE(ids(), QList<qint64>{shown});
    QCOMPARE(lines(selected), 0);
    QCOMPARE(lines(shown), shownLines);
}

// Makes a QApplication, which the widgets need, and runs the slots. The moc file is included after
// it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_SiireSlipWindow)
#include "tst_siireslipwindow.moc"
