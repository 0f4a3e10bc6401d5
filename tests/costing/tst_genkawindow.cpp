// The cost-sheet window as a user meets it, a child window offscreen with the message script, on
// SQLite and PostgreSQL: copy-new, a reader's reference mode, a typed fraction rolled up, the
// portion switch after moving between sheets, row insert guarding the last row, jumping into a
// component and back, an ingredient picked over a component line, photos without the full picture,
// the print names, the search, and a window whose list could not be read.
#include "GridTyping.h"
#include "KeepPicture.h"
#include "RecordingStatus.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "costing/CostGridRules.h"
#include "costing/CostPhotos.h"
#include "costing/CostSheetStore.h"
#include "costing/ui/GenkaWindow.h"
#include "costing/ui/Registrations.h"
#include "costing/ui/SearchCostDialog.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/ui/CostDlg.h"
#include "masters/ui/Registrations.h"
#include "masters/ui/TankaWindow.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "masters/ui/GoodsWindow.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Builds one line of a sheet. For clsid 1 foodsId is the ID of a food in FoodsPri, for 2 and up it
// is the CostNo of another sheet. Yield is fixed at 100 and SubTotal is left at its default, so
// the subtotals and totals the tests compare come from the code under test, not from this helper.
CostLine line(int itemNo, int clsid, int foodsId, const QString &number, qint64 priceYen)
{
    CostLine l;
    l.ItemNo = itemNo;
    l.clsid = clsid;
    l.FoodsID = foodsId;
    l.NumberStr = number;
    l.Price = Currency::fromYen(priceYen);
    l.Yield = 100;
    return l;
}

// Stores a sheet through SaveCostSheet, the same call a test uses to check a refusal, and returns
// the CostNo it was given. A non-zero goodsNo also sets GoodsFlg; the two must agree, and
// copyNewStoresLinesUnderANewNumber checks that a copy drops both.
int addSheet(Db &db, const QString &name, std::vector<CostLine> lines = {}, int goodsNo = 0)
{
    CostSheetRecord r;
    r.sheet.CostName = name;
    r.sheet.BunruiNo = QStringLiteral("01");
    r.sheet.TourokuDate = QDate(2024, 5, 1);
    r.sheet.Taxation = QStringLiteral("課税");
    r.sheet.GoodsNo = goodsNo;
    r.sheet.GoodsFlg = goodsNo != 0;
    r.lines = std::move(lines);
    // FreeInt is one above the highest kind among the lines, and it is the kind a parent uses for
    // this sheet. Foods alone (kind 1) give 2; a sheet with a kind 2 line gives 3, so its parent
    // lists it as kind 3. Starting from 0, a sheet without lines gets 1.
    int highest = 0;
    for (const CostLine &l : r.lines)
        highest = std::max(highest, l.clsid);
    r.sheet.FreeInt = highest + 1;
    const SheetSaveResult result = SaveCostSheet(db, r, true);
    // QCOMPARE and QVERIFY return without a value and cannot stand in a function that returns int,
    // so a refused save is only logged. The test then goes on with whatever number the record
    // holds; look for this warning first when later checks fail oddly.
    if (result.status != SheetSaveResult::Status::Saved)
        qWarning() << result.message;
    return r.sheet.CostNo;
}

// Adds a food whose unit cost is priceYen divided by number: 1000 yen for 10 gives 100 per unit,
// which is the price a test then writes into its line. The code F1 is the same for every food
// added here, so foods are told apart by ID and name only.
int addFood(Db &db, const QString &name, qint64 priceYen, double number)
{
    DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Price, Number, Yield, Unit, TaxChk, Taxation, FreeBol) "
                                 "VALUES ('F1', ?, ?, ?, 100, 'g', 0, '課税', 0)"));
    q.bind(0, name).bind(1, Currency::fromYen(priceYen)).bind(2, number).exec();
    // The new ID is read back as the highest one, which holds because the test is the only writer
    // to its database and the IDs ascend.
    return db.scalar(QStringLiteral("SELECT MAX(ID) FROM FoodsPri")).toInt();
}

// Types text into a cell as the user does: the editor opens, takes the text and closes.
void type(StringGrid *grid, int row, int col, const QString &text)
{
    // A QVERIFY that fails here leaves only this helper. The test is marked as failed, but its
    // caller carries on with the next statement, so the first failure reported is the one to read.
    QVERIFY(grid->editCell(row, col));
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    QVERIFY(editor);
    // The text goes in whole, without the states between keystrokes. Tests about what is typed on
    // the way use QTest::keyClicks instead.
    editor->setText(text);
    QVERIFY(grid->commitEditor());
}

// One sheet of one ingredient: 生姜だれ, of 生姜 at 100 yen.
int addGingerSauce(TestDatabase &t)
{
    // Contents of 1 make the unit cost 100, equal to the price in the line, so the sheet totals
    // 100 yen with a quantity of 1. The tests that switch to portions rely on that quantity.
    const int food = addFood(t.db(), QStringLiteral("生姜"), 100, 1);
    return addSheet(t.db(), QStringLiteral("生姜だれ"), {line(1, 1, food, QStringLiteral("1"), 100)});
}

} // namespace

// Each test follows one pattern: make a TestDatabase for the current engine, fill it with the
// helpers above, connect the session, open the window, then act on it and compare the grid, the
// messages and the stored rows. What a test wants in the database or the settings at opening time
// has to be there before open(); rows added later show only after a refresh. The members below are
// built afresh by init() and dropped by cleanup() around each run, so no test sees another's
// messages or windows.
class tst_GenkaWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: Qt Test runs each test function once per engine row, multiplied by the
    // function's own rows. The 12 rows of refusedCellStopsTheWork_data thus run 12 times on each
    // engine. A test reads its engine with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void copyNewStoresLinesUnderANewNumber();
    void newSheetNeedsAName();
    void lossRateAndUnitCosts();
    void referenceModeWithoutWriteRight();
    void typedFractionRollsUp();
    void portionSwitchTakesThisSheetsTotal();
    void unitCostsShownAsKept();
    void refusedCellStopsTheWork_data();
    void refusedCellStopsTheWork();
    void refusedPriceFeedsNoFigure();
    void finishedVolumeTakenExactlyOrRefusedWhole();
    void typedDateSavedOrRefused();
    void rowInsertGuardsTheLastRow();
    void draggedRowKeepsItsNewNumber();
    void jumpIntoComponentAndBack();
    void pickedIngredientKeepsTheQuantity();
    void pickerRefusesAFoodCostsCannotUse_data();
    void pickerRefusesAFoodCostsCannotUse();
    void photosWithoutTheFullPicture();
    void printOffersBothLayouts();
    void searchNarrowsAndResets();
    void closesWhenTheListFailed();
    void deleteGuardsAndQuestion();
    void savingAUsedSheetAsksFirst();
    void busyWindowRefusesActions();
    void codeModeShowsCodes();
    void foodLineOpensTheFoodRegister();
    void searchDialogNarrowsCancelsAndResets();
    void goodsRegisterHandsOverToTheSheets();
    void nameBoxCutsByBytes_data();
    void nameBoxCutsByBytes();

private:
    // This name hides QObject::connect inside the class, so a signal connection made in a test has
    // to be written QObject::connect.
    void connect(TestDatabase &t, const QString &user = QString(), const QString &password = QString());
    TfmGenka *open();

    // Later members use earlier ones: the services refer to the data module, and the windows in
    // the area are given the services. Keep the area last, so that it also goes first if the
    // object is destroyed without cleanup().
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<RecordingStatus> m_status;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
};

void tst_GenkaWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_status = std::make_unique<RecordingStatus>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    // open() creates its window by class name through this registry, so the costing windows must
    // be registered before any test runs. The masters' windows are not registered here;
    // foodLineOpensTheFoodRegister adds them for itself.
    RegisterCostingWindows(*m_registry);
    // A plain pointer: the registry stays owned by m_registry, and the services must not be used
    // once it is gone. That is why cleanup() drops the services before the registry.
    m_services->registry = m_registry.get();
    m_area = std::make_unique<QMdiArea>();
    // A fixed size gives the windows a known room to lay out their grid, which newSheetNeedsAName
    // measures. The area has to be shown as well, since a widget in a hidden window never gets the
    // focus that several tests wait for.
    m_area->resize(1200, 800);
    m_area->show();
}

// Takes things down from user to used: the area deletes its windows while the services, the
// registry and the data module they work with still exist. The status and message recorders go
// last, so anything reported while a window closes still has somewhere to go.
void tst_GenkaWindow::cleanup()
{
    m_area.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_status.reset();
    m_messages.reset();
}

// Points the session at the test's database and connects. Call it before open(). The user and
// password are given only by the reference mode test, which signs in as someone without write
// rights. A failed connection ends this helper but not the test that called it.
void tst_GenkaWindow::connect(TestDatabase &t, const QString &user, const QString &password)
{
    PointSessionAt(*m_dm, t, user, password);
    QVERIFY(m_dm->connectDatabase());
}

// Creates the window as the application does, by name through the registry, and makes it the
// active child of the area. It returns null if the registry gives nothing or another type, hence
// the QVERIFY(w) after each direct call.
TfmGenka *tst_GenkaWindow::open()
{
    auto *w = qobject_cast<TfmGenka *>(m_registry->createChild(QStringLiteral("TfmGenka"), *m_services, nullptr));
    if (!w)
        return nullptr;
    // The window was created without a parent; from here the area's child window owns it.
    // w->parentWidget() is that child window, which tests use to close or activate the sheet
    // window.
    QMdiSubWindow *sub = m_area->addSubWindow(w);
    // Closing then also destroys the window. After a successful close a test must not touch its
    // pointer again; typedDateSavedOrRefused looks only at the database from there on, and
    // closesWhenTheListFailed watches through a QPointer.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    m_area->setActiveSubWindow(sub);
    return w;
}

// The sheet has lines on rows 1 and 3 with a gap between them and belongs to product 7. The gap
// shows that a copy keeps the row numbers instead of counting 1, 2, and the product shows what a
// copy must not take along.
void tst_GenkaWindow::copyNewStoresLinesUnderANewNumber()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("玉ねぎ"), 100, 1);
    const int a = addSheet(t.db(), QStringLiteral("ハンバーグ"),
                           {line(1, 1, food, QStringLiteral("2"), 100), line(3, 1, food, QStringLiteral("1/2"), 100)}, 7);
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    // The goods register's hand-over shows the sheet on the sheet page.
    m_registry->applyPreset(QStringLiteral("TfmGenka"), w, a);
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    QCOMPARE(w->CurrentCostNo(), a);
    w->eAddcopy->trigger();
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(m_status->panels.value(5), QStringLiteral("新規"));
    // A copy has no number until it is saved; 0 stands for that. The real number can be read only
    // after ePost has brought the window back to Browse.
    QCOMPARE(w->CurrentCostNo(), 0);
    QCOMPARE(w->CostGrid->cellText(3, 4), QStringLiteral("1/2"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    const int copy = w->CurrentCostNo();
    QVERIFY(copy > a);
    QCOMPARE(w->ListCostNos(), (QList<int>{a, copy}));

    const std::optional<CostSheetRecord> stored = LoadCostSheet(t.db(), copy);
    QVERIFY(stored);
    QCOMPARE(stored->sheet.CostName, QStringLiteral("ハンバーグ"));
    // A copy starts without a product: 7 becomes 0 and the flag goes with it. Otherwise two sheets
    // would claim the same product.
    QCOMPARE(stored->sheet.GoodsNo, 0);
    QCOMPARE(stored->sheet.GoodsFlg, false);
    QCOMPARE(stored->lines.size(), std::size_t(2));
    QCOMPARE(stored->lines[0].ItemNo, 1);
    QCOMPARE(stored->lines[1].ItemNo, 3);
    // The quantity is stored as the text typed, 1/2, and not as 0.5, so it reads the same when the
    // sheet is opened again.
    QCOMPARE(stored->lines[1].NumberStr, QStringLiteral("1/2"));
    // The original keeps its product and lines.
    const std::optional<CostSheetRecord> original = LoadCostSheet(t.db(), a);
    QCOMPARE(original->sheet.GoodsNo, 7);
    QCOMPARE(original->lines.size(), std::size_t(2));
}

// Goes through the refusals of a new sheet one after the other, first no name, then a price that
// is no number, and counts the rows of CostMast after each. Only the last save, with all of it in
// order, may bring the count from 0 to 1.
void tst_GenkaWindow::newSheetNeedsAName()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    QVERIFY(w->ListCostNos().isEmpty());
    w->eAdd->trigger();
    QCOMPARE(w->editState(), EditState::Insert);
    // The first sheet page shown: the grid's columns take its whole width.
    int columns = 0;
    for (int c = 0; c < CostCell::Count; ++c)
        columns += w->CostGrid->isColumnHidden(c) ? 0 : w->CostGrid->colWidth(c);
    // At least nine tenths of the width must be used and no more than all of it. With a viewport
    // 1000 wide, a sum of 900 to 1000 passes; anything above would need a horizontal scroll bar.
    QVERIFY2(columns >= w->CostGrid->viewport()->width() * 9 / 10 && columns <= w->CostGrid->viewport()->width(),
             qPrintable(QStringLiteral("%1 in %2").arg(columns).arg(w->CostGrid->viewport()->width())));
    w->ePost->trigger();
    QCOMPARE(m_messages->last(), QStringLiteral("商品名が必要です。"));
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostMast")).toInt(), 0);
    // A price that is no number is refused with nothing saved.
    w->CostName->setText(QStringLiteral("サラダ"));
    // setText does not emit textEdited, which Qt keeps for changes made by the user. The signal is
    // sent by hand so that the window takes the text as an edit. The same pair of statements
    // appears wherever a test fills a box without keystrokes.
    Q_EMIT w->CostName->textEdited(w->CostName->text());
    w->BunruiNo->addItem(QStringLiteral("01"), QStringLiteral("01"));
    // addItem appends, so the last index is the entry just added. As with the name,
    // setCurrentIndex alone does not emit activated, and the signal after it plays the user's
    // choice.
    w->BunruiNo->setCurrentIndex(w->BunruiNo->count() - 1);
    Q_EMIT w->BunruiNo->activated(w->BunruiNo->currentIndex());
    w->Price->setText(QStringLiteral("1.2.3"));
    w->ePost->trigger();
    QCOMPARE(m_messages->last(), QStringLiteral("販売価格は数値で入力してください。"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostMast")).toInt(), 0);
    w->Price->setText(QStringLiteral("800"));
    Q_EMIT w->Price->textEdited(w->Price->text());
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostMast")).toInt(), 1);
    QCOMPARE(w->currentSheet().Price, Currency::fromYen(800));
}

// Under the sample settings (unit costs with 0 decimals) a unit cost of 0.5 or 0.25 shows its
// decimals. A loss rate of 150 or 100 is refused whole: the box keeps what was typed with the
// reason, the figures never take it nor the shorter rate typed on the way (15, 10), and 保存 is
// refused with nothing stored; once corrected the rate is taken.
void tst_GenkaWindow::lossRateAndUnitCosts()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Changed before the session connects and the window opens, so the window works with 0
    // decimals from the start.
    t->exec(QStringLiteral("UPDATE FoundInfo SET GenkaBeam1 = 0"));
    const int salt = addFood(t.db(), QStringLiteral("塩"), 500, 1000);
    CostLine half = line(1, 1, salt, QStringLiteral("400"), 0);
    // fromYen takes whole yen, so half a yen is made from the raw scale: Scale / 2 is exactly 0.5,
    // and Scale / 4 below is exactly 0.25, with no rounding through a double.
    half.Price = Currency::fromRaw(Currency::Scale / 2);
    CostLine quarter = line(2, 1, salt, QStringLiteral("1200"), 0);
    quarter.Price = Currency::fromRaw(Currency::Scale / 4);
    // The three lines give 400 × 0.5 = 200, 1200 × 0.25 = 300 and 1 × 120 = 120, the 620 yen
    // compared further down. A unit cost rounded to whole yen before multiplying would miss it.
    CostLine whole = line(3, 1, salt, QStringLiteral("1"), 120);
    const int sheet = addSheet(t.db(), QStringLiteral("浅漬け"), {half, quarter, whole});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    m_registry->applyPreset(QStringLiteral("TfmGenka"), w, sheet);
    QCOMPARE(w->CostGrid->fixedCellText(1, CostCell::Price), QStringLiteral("0.5"));
    QCOMPARE(w->CostGrid->fixedCellText(2, CostCell::Price), QStringLiteral("0.25"));
    QCOMPARE(w->CostGrid->fixedCellText(3, CostCell::Price), QStringLiteral("120"));

    const QString reason = QStringLiteral("減損率は0以上100未満の数値で入力してください。");
    // Qt gives a widget the focus only inside the active window, so the window is made active
    // before the loop waits for hasFocus().
    QApplication::setActiveWindow(w);
    for (const QString &typed : {QStringLiteral("150"), QStringLiteral("100")}) {
        m_messages->clear();
        w->LossRate->setFocus();
        QTRY_VERIFY(w->LossRate->hasFocus());
        w->LossRate->selectAll();
        // The keys arrive one at a time, so 150 passes through 1 and 15, which are rates in range.
        // Had 15 been taken on the way, the cost would read 620 / 0.85 = 729.41 instead of 620. A
        // rate of 100 would divide by zero.
        QTest::keyClicks(w->LossRate, typed);
        QCOMPARE(w->LossRate->text(), typed);
        QCOMPARE(w->currentSheet().LossRate, 0.0);
        QCOMPARE(w->currentSheet().SumTotal, Currency::fromYen(620));
        QCOMPARE(w->currentSheet().Genka, Currency::fromYen(620));
        // Return finishes the input, which brings the reason once and leaves the text in the box
        // to be corrected. The save below must give the same single reason again by itself, hence
        // the clear between the two.
        QTest::keyClick(w->LossRate, Qt::Key_Return);
        QCOMPARE(m_messages->texts(), QStringList{reason});
        QCOMPARE(w->LossRate->text(), typed);
        m_messages->clear();
        w->ePost->trigger();
        QCOMPARE(m_messages->texts(), QStringList{reason});
        QCOMPARE(w->editState(), EditState::Edit);
        QCOMPARE(t->scalar(QStringLiteral("SELECT LossRate FROM CostMast")).toDouble(), 0.0);
    }
    // Corrected, the rate is taken and stored.
    w->LossRate->selectAll();
    QTest::keyClicks(w->LossRate, QStringLiteral("15"));
    QCOMPARE(w->currentSheet().LossRate, 15.0);
    // 620 / (1 − 0.15) is 62000 / 85, about 729.4118. The small tolerance allows for money being
    // kept to a fixed number of decimals while the double is not.
    QVERIFY(qAbs(w->currentSheet().Genka.toDouble() - 62000.0 / 85) < 0.001);
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT LossRate FROM CostMast")).toDouble(), 15.0);
}

// Signs in as a user who may only read, and checks the mode from two sides: what the window offers
// (actions, boxes, cells) and what it does when its handlers are called all the same.
void tst_GenkaWindow::referenceModeWithoutWriteRight()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("玉ねぎ"), 100, 1);
    const int a = addSheet(t.db(), QStringLiteral("ハンバーグ"), {line(1, 1, food, QStringLiteral("2"), 100)});
    const ReadOnlyUser reader(t);
    // why() holds a reason when no such user can be had; the test is then skipped with that reason
    // instead of failing.
    if (!reader.why().isEmpty())
        QSKIP(qPrintable(reader.why()));
    connect(t, reader.user(), reader.password());
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    QCOMPARE(m_status->panels.value(5), QStringLiteral("参照"));
    QCOMPARE(m_status->icon, 1);
    for (QAction *action : {w->eAdd, w->eAddcopy, w->ePost, w->eCancel, w->eDelete})
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    QVERIFY(w->ePrint->isEnabled());
    QVERIFY(w->CostName->isReadOnly());
    QVERIFY(!w->CostGrid->canEditCell(1, 4));
    // Nothing the user does starts an edit.
    Q_EMIT w->CostName->textEdited(QStringLiteral("x"));
    // The slots are called directly, past any menu or button that might be disabled, so the
    // refusal has to come from the slots themselves. The textEdited above reaches the window past
    // the read-only box in the same way.
    w->N7Click();
    w->N11Click();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->CostName->text(), QStringLiteral("ハンバーグ"));
    QCOMPARE(w->CostGrid->cellText(1, 4), QStringLiteral("2"));
}

// The sheet starts at 1 × 300 + 2 × 50 = 400 yen with a quantity of 3 in all. Typing 1/3 over the
// first quantity has to change the line, the totals row and the sheet, and the save has to store
// the same figures.
void tst_GenkaWindow::typedFractionRollsUp()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("牛ひき肉"), 300, 1);
    const int a = addSheet(t.db(), QStringLiteral("ハンバーグ"),
                           {line(1, 1, food, QStringLiteral("1"), 300), line(2, 1, food, QStringLiteral("2"), 50)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    // Row 0 of the second grid holds the totals: column 4 adds up the quantities, column 8 the
    // subtotals.
    QCOMPARE(w->CostGrid2->cellText(0, 4), QStringLiteral("3"));
    // The same text again: nothing changes.
    type(w->CostGrid, 1, 4, QStringLiteral("1"));
    QCOMPARE(w->editState(), EditState::Browse);
    // A quantity on an empty row cannot be typed.
    QVERIFY(!w->CostGrid->canEditCell(5, 4));
    QVERIFY(w->CostGrid->canEditCell(1, 4));
    // Column 8 is the subtotal, which is worked out and so cannot be typed.
    QVERIFY(!w->CostGrid->canEditCell(1, 8));

    type(w->CostGrid, 1, 4, QStringLiteral("1/3"));
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(m_status->panels.value(5), QStringLiteral("変更"));
    // 300 × 1/3 is exactly 100, and 100 + 2 × 50 gives the total of 200. Had the fraction been cut
    // to 0.3333 first, the line would come to 99.99. Only the total quantity, 1/3 + 2, is shown
    // shortened, as 2.3333.
    QCOMPARE(w->CostGrid->cellText(1, 8), QStringLiteral("100"));
    QCOMPARE(w->CostGrid2->cellText(0, 8), QStringLiteral("200"));
    QCOMPARE(w->CostGrid2->cellText(0, 4), QStringLiteral("2.3333"));
    QCOMPARE(w->currentSheet().SumTotal, Currency::fromYen(200));
    w->ePost->trigger();
    const std::optional<CostSheetRecord> stored = LoadCostSheet(t.db(), a);
    QCOMPARE(stored->sheet.SumTotal, Currency::fromYen(200));
    // The fraction is kept as text beside the subtotal worked out from it, so opening the sheet
    // again loses no precision.
    QCOMPARE(stored->lines[0].NumberStr, QStringLiteral("1/3"));
    QCOMPARE(stored->lines[0].SubTotal, Currency::fromYen(100));
}

// The two sheets have different total quantities, 2 + 3 = 5 and 2. The portion switch fills its
// box from the total of the sheet shown, so a 5 after the move to the second sheet would mean that
// the figure of the sheet left behind was used.
void tst_GenkaWindow::portionSwitchTakesThisSheetsTotal()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("トマト"), 100, 1);
    const int a = addSheet(t.db(), QStringLiteral("A"), {line(1, 1, food, QStringLiteral("2"), 100), line(2, 1, food, QStringLiteral("3"), 100)});
    const int b = addSheet(t.db(), QStringLiteral("B"), {line(1, 1, food, QStringLiteral("2"), 100)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    QCOMPARE(w->CostGrid2->cellText(0, 4), QStringLiteral("5"));
    w->eNext->trigger();
    QCOMPARE(w->CurrentCostNo(), b);
    QCOMPARE(w->CostGrid2->cellText(0, 4), QStringLiteral("2"));
    w->SauceCk->click();
    QCOMPARE(w->Sauce->text(), QStringLiteral("2"));
    QCOMPARE(w->currentSheet().Perfoods, Currency::fromYen(100)); // 200 / 2 portions
    // The switch by itself counts as an edit: the portions and the cost per portion belong to the
    // sheet and have to be saved.
    QCOMPARE(w->editState(), EditState::Edit);
}

// A unit cost typed with more decimals than money keeps shows what is kept, before and after the
// save; with unit costs shown without decimals, a cost per portion below one yen shows its decimals
// while one above keeps the setting; a portioned sheet without portions is refused.
void tst_GenkaWindow::unitCostsShownAsKept()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("UPDATE FoundInfo SET GenkaBeam1 = 0"));
    const int food = addFood(t.db(), QStringLiteral("生姜"), 100, 1);
    const int a = addSheet(t.db(), QStringLiteral("生姜だれ"), {line(1, 1, food, QStringLiteral("1"), 100)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    // One decimal more than money holds is refused, as the food register refuses it: never cut.
    QLineEdit *line = TypeIntoCell(w->CostGrid, 1, CostCell::Price, QStringLiteral("0.12345"));
    // The editor is still open and line points to it. From here the name also hides the helper
    // function line(), so sheets for this test must be built above.
    QVERIFY(line);
    m_messages->clear();
    // A refused commit returns false and leaves the editor open, so the same pointer can take the
    // corrected text below. The cell itself still holds 100.
    QVERIFY(!w->CostGrid->commitEditor());
    QCOMPARE(m_messages->texts(), QStringList{TypedRefusalMessage(QStringLiteral("単価"), QStringLiteral("0.12345"),
                                                                  DecimalsRefusalText(4), 1)});
    QCOMPARE(w->CostGrid->cellText(1, CostCell::Price), QStringLiteral("100"));
    line->setText(QStringLiteral("0.1234"));
    QVERIFY(w->CostGrid->commitEditor());
    QCOMPARE(w->CostGrid->cellText(1, CostCell::Price), QStringLiteral("0.1234"));
    QCOMPARE(w->CostGrid->fixedCellText(1, CostCell::Price), QStringLiteral("0.1234"));
    // Quantity 1 × 0.1234: the total works with the unit cost as kept, whatever number of decimals
    // the setting would show.
    QCOMPARE(w->currentSheet().SumTotal, *Currency::parse(u"0.1234"));

    w->SauceCk->click();
    // Switching to portions takes the total quantity, here 1, so the cost per portion is the whole
    // 0.1234. It is below one yen and therefore keeps its decimals although the setting asks for
    // none.
    QCOMPARE(w->Sauce->text(), QStringLiteral("1"));
    QCOMPARE(w->Perfoods->text(), QStringLiteral("0.1234"));
    w->Sauce->setText(QStringLiteral("0"));
    Q_EMIT w->Sauce->textEdited(w->Sauce->text());
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("仕上容量には0より大きい数値を入力して下さい。")});
    QCOMPARE(w->editState(), EditState::Edit);
    // The save is refused as a whole: the unit cost corrected above was valid, yet the stored line
    // still has the 100 yen from the start.
    QCOMPARE(LoadCostSheet(t.db(), a)->lines[0].Price, Currency::fromYen(100));
    w->Sauce->setText(QStringLiteral("10"));
    Q_EMIT w->Sauce->textEdited(w->Sauce->text());
    // 0.1234 / 10 = 0.01234, kept to four decimals as 0.0123. The same text must come back when
    // the sheet is loaded again after the save.
    QCOMPARE(w->Perfoods->text(), QStringLiteral("0.0123"));
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(LoadCostSheet(t.db(), a)->lines[0].Price, *Currency::parse(u"0.1234"));
    w->ShowSheet(a);
    QCOMPARE(w->CostGrid->fixedCellText(1, CostCell::Price), QStringLiteral("0.1234"));
    QCOMPARE(w->Perfoods->text(), QStringLiteral("0.0123"));

    // Above one yen the setting holds: 357.503 in 10 portions is 35.7503, shown 36.
    type(w->CostGrid, 1, CostCell::Price, QStringLiteral("357.503"));
    QCOMPARE(w->currentSheet().Perfoods, *Currency::parse(u"35.7503"));
    QCOMPARE(w->Perfoods->text(), QStringLiteral("36"));
}

// Crosses three refused texts with four ways of leaving the cell, 12 rows. Each row carries the
// message it expects, so the test itself need not know which rule refused the text.
void tst_GenkaWindow::refusedCellStopsTheWork_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("message");
    // The expected messages are built with the functions that word such refusals, given the
    // caption, the text typed, the reason and the row. A change of wording in those functions
    // therefore needs no change here.
    const QString price = TypedRefusalMessage(QStringLiteral("単価"), QStringLiteral("2,5"),
                                              CharacterRefusalText(QStringLiteral(","), KeyFilters::Decimal), 1);
    // The quantity takes the rule of every other number: 11 characters are refused whole, never
    // cut to 10, and full-width digits are refused for what they are.
    const QString longQuantity = TypedRefusalMessage(QStringLiteral("数量"), QStringLiteral("12345678901"), LengthRefusalText(10), 1);
    const QString wideQuantity = TypedRefusalMessage(QStringLiteral("数量"), QStringLiteral("１２"),
                                                     CharacterRefusalText(QStringLiteral("１"), KeyFilters::Fraction), 1);
    // The test compares these strings literally and takes any it does not know for "next sheet". A
    // way added here needs its own branch there, or it would silently run the move to the next
    // sheet.
    for (const char *way : {"save", "click, then save", "close, はい", "next sheet"}) {
        const QString w = QString::fromUtf8(way);
        QTest::newRow(qPrintable(QStringLiteral("単価 2,5; ") + w)) << int(CostCell::Price) << QStringLiteral("2,5") << w << price;
        QTest::newRow(qPrintable(QStringLiteral("数量 of 11 digits; ") + w))
            << int(CostCell::Quantity) << QStringLiteral("12345678901") << w << longQuantity;
        QTest::newRow(qPrintable(QStringLiteral("数量 full-width; ") + w)) << int(CostCell::Quantity) << QStringLiteral("１２") << w << wideQuantity;
    }
}

// A line's cell holding a refused text (2,5 in 単価 over 0.5): the save, the close answered はい and
// the move to the next sheet are refused with the reason, once; nothing is stored (never the old
// 0.5 in its place), the sheet stays with the editor open on the text; corrected, the save stores it.
void tst_GenkaWindow::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, way);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    const int salt = addFood(t.db(), QStringLiteral("塩"), 500, 1000);
    CostLine half = line(1, 1, salt, QStringLiteral("4"), 0);
    half.Price = Currency::fromRaw(Currency::Scale / 2);
    const int a = addSheet(t.db(), QStringLiteral("浅漬け"), {half});
    // A second sheet has to exist, otherwise eNext would have nowhere to go and staying on the
    // first sheet would prove nothing.
    addSheet(t.db(), QStringLiteral("甘酢"), {line(1, 1, salt, QStringLiteral("1"), 120)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    // The sheet is being edited.
    if (col == CostCell::Price)
        type(w->CostGrid, 1, CostCell::Quantity, QStringLiteral("5"));
    else
        type(w->CostGrid, 1, CostCell::Price, QStringLiteral("0.6"));
    // The edit was made in the column not under test, so the sheet is already being edited while
    // the tested cell still holds its stored value, 0.5 or 4.
    QCOMPARE(w->editState(), EditState::Edit);
    const QString held = w->CostGrid->cellText(1, col);
    // The whole database is compared, not just the line. That also catches a save that wrote the
    // earlier, valid edit and left out only the refused cell.
    const QStringList before = DumpDatabase(t.db());
    QLineEdit *line = TypeIntoCell(w->CostGrid, 1, col, typed);
    QVERIFY(line);
    QCOMPARE(line->text(), typed);
    m_messages->clear();
    // Ready for the close, should it ask whether to save. The message list below must hold the
    // refusal alone, so the close has to refuse the cell without putting that question.
    m_messages->answer(MsgAnswer::Yes);
    if (way == u"save") {
        w->ePost->trigger();
    } else if (way == u"click, then save") {
        // Clicking a cell of another row tries to close the editor, and the save follows while the
        // text is still refused. The two together must give one message, not one each.
        ClickCell(w->CostGrid, 2, col);
        w->ePost->trigger();
    } else if (way == u"close, はい") {
        // The parent is the child window of the area. Its close() returns false when the window
        // inside turns the close down.
        QVERIFY(!w->parentWidget()->close());
    } else {
        w->eNext->trigger();
    }
    // The message may come through the event loop, so it is waited for. Events are then run once
    // more and the list compared again, which catches a second copy of the message arriving late.
    QTRY_COMPARE(m_messages->texts(), QStringList{message});
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(w->CurrentCostNo(), a);
    // The editor has to be the one opened before: line is used below to correct the text, and a
    // closed editor would leave it pointing at nothing.
    QVERIFY(w->CostGrid->openEditor());
    QCOMPARE(line->text(), typed);
    QCOMPARE(w->CostGrid->cellText(1, col), held);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("3"));
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    // The line is copied out because LoadCostSheet returns a temporary that ends with this
    // statement; a reference into its lines would dangle.
    const CostLine stored = LoadCostSheet(t.db(), a)->lines[0];
    if (col == CostCell::Price)
        QCOMPARE(stored.Price, Currency::fromYen(3));
    else
        QCOMPARE(stored.NumberStr, QStringLiteral("3"));
}

// 販売価格 holding a text it refuses (1,500 typed over 510, 0.12345) gives the figures the price it
// held, never the part typed on the way; the save is refused with the reason naming the box.
void tst_GenkaWindow::refusedPriceFeedsNoFigure()
{
    QFETCH_GLOBAL(DbEngine, engine);
    // Checked before the database is made, so the skipped engine costs no setup.
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    const int a = addGingerSauce(t);
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    QApplication::setActiveWindow(w);
    w->Price->setFocus();
    QTRY_VERIFY(w->Price->hasFocus());
    w->Price->selectAll();
    QTest::keyClicks(w->Price, QStringLiteral("510"));
    QCOMPARE(w->currentSheet().Price, Currency::fromYen(510));
    // The rate shown for 100 yen of cost at a price of 510. It is kept as text, so any other price
    // that reached the figures during the typing below would show in the comparison.
    const QString rate = w->GenkaRate->text();
    w->CostName->setFocus();
    QTRY_VERIFY(w->CostName->hasFocus());
    // Both texts begin with something that is a price in its own right: 1,500 passes through 1,
    // and 0.12345 through 0.1234. Neither may replace the 510 already held.
    for (const QString &typed : {QStringLiteral("1,500"), QStringLiteral("0.12345")}) {
        w->Price->setFocus();
        QTRY_VERIFY(w->Price->hasFocus());
        w->Price->selectAll();
        QTest::keyClicks(w->Price, typed);
        QCOMPARE(w->Price->text(), typed);
        QCOMPARE(w->currentSheet().Price, Currency::fromYen(510));
        QCOMPARE(w->GenkaRate->text(), rate);
        m_messages->clear();
        w->ePost->trigger();
        QCOMPARE(m_messages->texts().size(), 1);
        // Only the opening is compared, the box's caption and the text typed; the reason after it
        // differs between the two texts.
        QVERIFY2(m_messages->last().startsWith(QStringLiteral("「販売価格」に入力された「%1」").arg(typed)), qPrintable(m_messages->last()));
        QCOMPARE(w->editState(), EditState::Edit);
        // The 510 is what the figures use, but it must not be stored either: a refused box stops
        // the whole save, and the last good value is not put in its place.
        QVERIFY(LoadCostSheet(t.db(), a)->sheet.Price != Currency::fromYen(510));
    }
}

// 16 digits pasted into 仕上容量 (14 characters) are kept whole and refused with the reason, never
// cut to 14 digits: the save is refused and stores nothing; leaving the box brings back the volume
// held, which the save then stores. 12.5 is taken as it is.
void tst_GenkaWindow::finishedVolumeTakenExactlyOrRefusedWhole()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int a = addGingerSauce(t);
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    w->SauceCk->click();
    QCOMPARE(w->Sauce->text(), QStringLiteral("1"));
    // The volume of 1 is stored first, so the refusals below have a known value to fall back on,
    // both in the box and in the database.
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(LoadCostSheet(t.db(), a)->sheet.Sauce, std::optional<double>(1));

    const QString pasted = QStringLiteral("1234567890123456");
    w->Sauce->setFocus();
    w->Sauce->selectAll();
    // Pasting brings all 16 characters in one step. That is the case in which a length limit on
    // the box would cut the text without a word, so the box must show the full text before the
    // save is tried.
    QApplication::clipboard()->setText(pasted);
    w->Sauce->paste();
    QCOMPARE(w->Sauce->text(), pasted);
    const QString message = TypedRefusalMessage(QStringLiteral("仕上容量"), pasted, LengthRefusalText(14));
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(LoadCostSheet(t.db(), a)->sheet.Sauce, std::optional<double>(1));
    // Leaving the box is played by sending the event itself, since this test does not make its
    // window active and cannot count on a real change of focus. It reports the reason a second
    // time and puts back the 1, whereas the refused save left the text standing.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w->Sauce, &out);
    QCOMPARE(m_messages->texts(), (QStringList{message, message}));
    QCOMPARE(w->Sauce->text(), QStringLiteral("1"));

    w->Sauce->selectAll();
    QTest::keyClicks(w->Sauce, QStringLiteral("12.5"));
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(LoadCostSheet(t.db(), a)->sheet.Sauce, std::optional<double>(12.5));
}

// A registration date typed and not yet finished (the focus still in its box) is what 保存 and the
// close's question save; one that is no date saves nothing and keeps the window.
void tst_GenkaWindow::typedDateSavedOrRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int a = addGingerSauce(t);
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    QCOMPARE(w->editState(), EditState::Browse);
    // Home puts the cursor on the first part of the date, and the eight digits then run through
    // year, month and day: 20250615 is 2025, 06, 15. The focus stays in the box, so nothing has
    // finished the input when the save or the close comes.
    const auto typeDate = [w](const QString &digits) {
        w->TourokuDate->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w->TourokuDate, Qt::Key_Home);
        QTest::keyClicks(w->TourokuDate, digits);
    };
    // 保存 is on once the sheet is edited: a note typed.
    const auto editNote = [w] { QTest::keyClicks(w->Memo_1, QStringLiteral("x")); };
    editNote();
    QCOMPARE(w->editState(), EditState::Edit);
    typeDate(QStringLiteral("20250615"));
    // While the typing is unfinished the box still reports the old date. A save that read date()
    // straight away would store 2024-05-01.
    QCOMPARE(w->TourokuDate->date(), QDate(2024, 5, 1));
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(LoadCostSheet(t.db(), a)->sheet.TourokuDate, QDate(2025, 6, 15));

    editNote();
    typeDate(QStringLiteral("20250230"));
    w->ePost->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("2025/02/30 という日付はありません。正しい日付を入力してください。")});
    QCOMPARE(LoadCostSheet(t.db(), a)->sheet.TourokuDate, QDate(2025, 6, 15));
    // The box goes back to the last date held, the one saved above, and not to the date the sheet
    // started with.
    QCOMPARE(w->TourokuDate->date(), QDate(2025, 6, 15));
    // Drops the note typed above, so that the last part starts from a sheet without edits and the
    // date alone has to bring up the question.
    w->eCancel->trigger();
    QCOMPARE(w->editState(), EditState::Browse);

    // Typed in a sheet not edited otherwise, then the window closed: the date edits the sheet, the
    // question is asked, and はい saves the date typed.
    typeDate(QStringLiteral("20250701"));
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    // The close succeeds here and takes the window with it, so w is not used again and the result
    // is read from the database.
    QVERIFY(m_area->activeSubWindow()->close());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("編集中のデータを保存しますか？")});
    QCOMPARE(LoadCostSheet(t.db(), a)->sheet.TourokuDate, QDate(2025, 7, 1));
}

// A line dragged by its row number to another row is stored under that row's number.
void tst_GenkaWindow::draggedRowKeepsItsNewNumber()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int salt = addFood(t.db(), QStringLiteral("塩"), 10, 1);
    const int sugar = addFood(t.db(), QStringLiteral("砂糖"), 20, 1);
    const int a = addSheet(t.db(), QStringLiteral("A"), {line(1, 1, salt, QStringLiteral("1"), 10), line(2, 1, sugar, QStringLiteral("2"), 20)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    QVERIFY(w->CostGrid->verticalHeader()->sectionsMovable());
    // Section numbers are the grid's row numbers here. Moving row 1 to row 4 shifts rows 2 to 4 up
    // by one: the sugar goes from 2 to 1, the salt lands on 4, and rows 2 and 3 are empty.
    w->CostGrid->verticalHeader()->moveSection(1, 4);
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(w->CostGrid->cellText(1, 4), QStringLiteral("2"));
    QCOMPARE(w->CostGrid->cellText(4, 4), QStringLiteral("1"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    const std::optional<CostSheetRecord> stored = LoadCostSheet(t.db(), a);
    QVERIFY(stored);
    // Lines come back in row order, so the sugar is now first although it was added second. The
    // empty rows in between are not stored.
    QCOMPARE(stored->lines.size(), std::size_t(2));
    QCOMPARE(stored->lines[0].ItemNo, 1);
    QCOMPARE(stored->lines[0].FoodsID, sugar);
    QCOMPARE(stored->lines[1].ItemNo, 4);
    QCOMPARE(stored->lines[1].FoodsID, salt);
}

// Inserting a row pushes everything below it down by one, so a line on row 99, the last, falls off
// the end. The test goes through both answers to the question and then through a sheet where there
// is nothing to lose.
void tst_GenkaWindow::rowInsertGuardsTheLastRow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("塩"), 10, 1);
    const int a = addSheet(t.db(), QStringLiteral("A"), {line(1, 1, food, QStringLiteral("1"), 10), line(99, 1, food, QStringLiteral("9"), 10)});
    const int b = addSheet(t.db(), QStringLiteral("B"), {line(1, 1, food, QStringLiteral("1"), 10)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    // The insert works at the current row, so this choice decides which lines move. Row 1 moves
    // them all.
    w->CostGrid->setCurrentCell(1, 3);
    m_messages->clear();
    m_messages->answer(MsgAnswer::No);
    w->N3Click();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("最終行にあるデータが削除されます。\r\nよろしいですか。")});
    QCOMPARE(w->CostGrid->cellText(99, 4), QStringLiteral("9"));
    QCOMPARE(w->CostGrid->cellText(1, 4), QStringLiteral("1"));
    QCOMPARE(w->editState(), EditState::Browse);
    m_messages->answer(MsgAnswer::Yes);
    w->N3Click();
    // Row 1 is now the new empty row, its line moved to row 2, and the 9 from row 99 is gone from
    // the sheet being edited. Nothing is stored yet, which is why the cancel below can bring it
    // back.
    QCOMPARE(w->CostGrid->cellText(1, 4), QString());
    QCOMPARE(w->CostGrid->cellText(2, 4), QStringLiteral("1"));
    QCOMPARE(w->CostGrid->cellText(99, 4), QString());
    QCOMPARE(w->editState(), EditState::Edit);
    w->eCancel->trigger();
    QCOMPARE(w->CostGrid->cellText(99, 4), QStringLiteral("9"));

    // With an empty last row nothing is asked.
    w->eNext->trigger();
    QCOMPARE(w->CurrentCostNo(), b);
    m_messages->clear();
    w->CostGrid->setCurrentCell(1, 3);
    w->N3Click();
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(w->CostGrid->cellText(2, 4), QStringLiteral("1"));
}

// Four sheets in a chain: the stock is kind 2 in the sauce, the sauce is kind 3 in the dish, and a
// last one is entered in the dish as kind 7. The jumps go dish, sauce, stock, and a single step
// leads back to the dish.
void tst_GenkaWindow::jumpIntoComponentAndBack()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("昆布"), 10, 1);
    const int base = addSheet(t.db(), QStringLiteral("だし"), {line(1, 1, food, QStringLiteral("1"), 10)});
    const int sauce = addSheet(t.db(), QStringLiteral("たれ"), {line(1, 2, base, QStringLiteral("1"), 10)});
    const int far = addSheet(t.db(), QStringLiteral("七層の素"), {line(1, 1, food, QStringLiteral("1"), 10)});
    const int dish = addSheet(t.db(), QStringLiteral("煮物"),
                              {line(1, 3, sauce, QStringLiteral("1"), 10), line(2, 7, far, QStringLiteral("1"), 10)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(dish);
    QVERIFY(!w->eUndo->isEnabled());
    w->JumpFromLine(2); // kind 7: nothing
    QCOMPARE(w->CurrentCostNo(), dish);
    QVERIFY(!w->eUndo->isEnabled());
    w->JumpFromLine(1); // kind 3: the component's sheet
    QCOMPARE(w->CurrentCostNo(), sauce);
    // The sheet was loaded along with its lines, not just its number changed: row 1 names the
    // component of the sauce.
    QCOMPARE(w->CostGrid->cellText(1, 3), QStringLiteral("だし"));
    QVERIFY(w->eUndo->isEnabled());
    w->JumpFromLine(1); // further down; 戻る goes back to the first sheet jumped from
    QCOMPARE(w->CurrentCostNo(), base);
    w->eUndo->trigger();
    QCOMPARE(w->CurrentCostNo(), dish);
    QVERIFY(!w->eUndo->isEnabled());
    // The default passed here is 0, so a 1 can only be a value that stands in the settings.
    QCOMPARE(m_dm->ini().readInteger(QStringLiteral("Tanka"), QStringLiteral("SuppSort"), 0), 1);
}

// Replaces a component line by a food and checks what the pick changes and what it leaves: kind,
// name, price and ID are new, the quantity of 4 stays, and the subtotal follows from the two.
void tst_GenkaWindow::pickedIngredientKeepsTheQuantity()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("人参"), 1000, 10); // 100 per unit
    const int base = addSheet(t.db(), QStringLiteral("だし"), {line(1, 1, food, QStringLiteral("1"), 100)});
    const int dish = addSheet(t.db(), QStringLiteral("煮物"), {line(1, 2, base, QStringLiteral("4"), 100)});
    // A sheet that uses the dish is never offered as its component.
    addSheet(t.db(), QStringLiteral("定食"), {line(1, 3, dish, QStringLiteral("1"), 400)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(dish);
    QStringList offered;
    int excluded = -1;
    // dialogRunner takes the place of showing a dialog modally: the window hands over the finished
    // dialog, the test works its controls and returns the result the user's choice would have
    // given. PickItem then goes on as after a real dialog.
    w->dialogRunner = [&](QDialog &d) {
        auto *dlg = qobject_cast<TfmCostDlg *>(&d);
        // A dialog of another type is turned down, so it changes nothing and the checks after
        // PickItem fail. The int() keeps the lambda's return type the same as that of result()
        // below; without it the two returns would not agree.
        if (!dlg)
            return int(QDialog::Rejected);
        excluded = dlg->excludedSheet();
        // List 1 holds the sheets and list 0 the foods. The sheets are opened only to note what is
        // offered; the pick is then made on the first row of the foods.
        dlg->OpenLists(1);
        for (const PickedSheet &s : dlg->sheets())
            offered << s.CostName;
        dlg->OpenLists(0);
        dlg->DBGridEx1->setCurrentCell(1, 1);
        dlg->Btn_OKClick();
        return dlg->result();
    };
    w->PickItem(1);
    QCOMPARE(excluded, dish);
    // Of three sheets only one may be offered. The dish itself is excluded, and so is the set meal
    // that contains it, because either would make the dish a part of itself.
    QCOMPARE(offered, QStringList{QStringLiteral("だし")});
    // The columns by number, as read here: 1 the kind, 3 the name, 4 the quantity, 6 the unit
    // cost, 8 the subtotal and 19 the ID of the food. The subtotal is 4 × 100 = 400.
    QCOMPARE(w->CostGrid->cellText(1, 1), QStringLiteral("1"));
    QCOMPARE(w->CostGrid->cellText(1, 3), QStringLiteral("人参"));
    QCOMPARE(w->CostGrid->cellText(1, 4), QStringLiteral("4"));
    QCOMPARE(w->CostGrid->cellText(1, 6), QStringLiteral("100"));
    QCOMPARE(w->CostGrid->cellText(1, 8), QStringLiteral("400"));
    QCOMPARE(w->CostGrid->cellText(1, 19), QString::number(food));
    QCOMPARE(w->editState(), EditState::Edit);
    // Follows the new line: with kind 2 the sheet stood at 3, and with only a kind 1 line left it
    // is 1 + 1 = 2. A value left at 3 would overstate how deep the sheet is nested.
    QCOMPARE(w->currentSheet().FreeInt, 2);
    w->ePost->trigger();
    const std::optional<CostSheetRecord> stored = LoadCostSheet(t.db(), dish);
    QCOMPARE(stored->lines[0].clsid, 1);
    QCOMPARE(stored->lines[0].FoodsID, food);
    QCOMPARE(stored->lines[0].NumberStr, QStringLiteral("4"));
}

void tst_GenkaWindow::pickerRefusesAFoodCostsCannotUse_data()
{
    // The rows set contents and yield apart from each other, so each refused row has a single
    // fault. 0.5 with a yield of 50 is there to show that small and broken values are taken as
    // long as they are above 0.
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("yield");
    QTest::addColumn<QStringList>("faults"); // empty: taken
    const QString fix = QStringLiteral("材料台帳で 0 より大きい数値にしてください。");
    QTest::newRow("contents 0") << 0.0 << 100.0 << QStringList{"の内容量が 0 です。" + fix};
    QTest::newRow("contents below 0") << -2.0 << 100.0 << QStringList{"の内容量が -2 です。" + fix};
    QTest::newRow("yield 0") << 10.0 << 0.0 << QStringList{"の歩留りが 0 です。" + fix};
    QTest::newRow("contents 10") << 10.0 << 100.0 << QStringList();
    QTest::newRow("contents 0.5") << 0.5 << 50.0 << QStringList();
}

// The line picker of a cost sheet refuses a food whose stored contents (or yield) gives no cost,
// with the fault the cost ledger update gives, and the sheet gets no line; another food goes in.
void tst_GenkaWindow::pickerRefusesAFoodCostsCannotUse()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(double, yield);
    QFETCH(QStringList, faults);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("玉ねぎ"), 1000, contents);
    // addFood stores a yield of 100, so the yield of the row is written afterwards.
    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET Yield = ? WHERE ID = ?")).bind(0, yield).bind(1, food).exec();
    const int dish = addSheet(t.db(), QStringLiteral("煮物"));
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(dish);
    m_messages->clear();
    bool keptOpen = false;
    w->dialogRunner = [&](QDialog &d) {
        auto *dlg = qobject_cast<TfmCostDlg *>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->OpenLists(0);
        dlg->DBGridEx1->setCurrentCell(1, 1);
        // The result is set to Rejected first, so an Accepted found after the OK click can come
        // only from that click. A refused food leaves it as it was, which is how the test sees
        // that the dialog was not closed by OK.
        dlg->setResult(QDialog::Rejected);
        dlg->Btn_OKClick();
        keptOpen = dlg->result() != QDialog::Accepted;
        return dlg->result();
    };
    w->PickItem(1);
    // The fault texts in the data begin after the food's name; this is the part in front, with the
    // ID that is known only once the food is stored.
    const QString key = QStringLiteral("材料 ID=%1「玉ねぎ」").arg(food);
    QStringList expected;
    for (const QString &f : faults)
        expected << key + f;
    // Faults are joined by line breaks into one message, so several would still make a single
    // entry in the list. With no fault the list must be empty.
    QCOMPARE(m_messages->texts(), expected.isEmpty() ? QStringList() : QStringList{expected.join(u'\n')});
    QCOMPARE(keptOpen, !faults.isEmpty());
    if (!faults.isEmpty()) {
        QCOMPARE(w->CostGrid->cellText(1, 3), QString());
        QCOMPARE(w->CostGrid->cellText(1, 19), QString());
        QCOMPARE(w->editState(), EditState::Browse);
        return;
    }
    QCOMPARE(w->CostGrid->cellText(1, 3), QStringLiteral("玉ねぎ"));
    QCOMPARE(w->CostGrid->cellText(1, 19), QString::number(food));
    QCOMPARE(w->editState(), EditState::Edit);
}

// A photo has two forms, a small picture that is kept in any case and the full one, kept only when
// the PhotoGraph setting is on. Photo 1 lives in Bmp and Jpg, photo 2 in Bmp1 and Jpg1. The test
// loads photo 2 with the setting off and photo 1 with it on, and compares what can be done with
// each.
void tst_GenkaWindow::photosWithoutTheFullPicture()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The slash in the name is there for the file name proposed later, where it has to become an
    // underscore.
    const int a = addSheet(t.db(), QStringLiteral("パフェ/大"));
    connect(t);
    QTemporaryDir dir;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    const QString file = dir.filePath(QStringLiteral("dish.bmp"));
    QVERIFY(image.save(file, "BMP"));
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    QString proposed;
    // Takes the place of the file dialog: it notes the name proposed and answers with a path in
    // the temporary folder. An empty proposed thus means that the user was not asked at all.
    w->saveFileName = [&](const QString &p) {
        proposed = p;
        return dir.filePath(QStringLiteral("out.jpg"));
    };

    w->LoadPhotoFile(2, file);
    QCOMPARE(w->editState(), EditState::Edit);
    QVERIFY(w->currentSheet().Jpg1.isEmpty());
    // The longer side becomes 150: 640 × 480 gives 150 × 112.5, rounded to 113.
    QCOMPARE(ImageFromData(w->currentSheet().Bmp1).size(), QSize(150, 113));
    m_messages->clear();
    w->SavePhotoAs(2);
    w->CopyPhoto(2);
    w->PreviewPhoto(2);
    // Saving, copying and previewing need the full picture and say so, one message each. The check
    // on proposed shows that saving stops before it asks for a file name.
    QCOMPARE(m_messages->texts(), QStringList(3, QStringLiteral("画像データは保存されていません。")));
    QVERIFY(proposed.isEmpty());

    // A file that is no picture changes nothing.
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("text");
    f.close();
    w->LoadPhotoFile(1, text);
    QCOMPARE(m_messages->last(), QStringLiteral("読込不可能な画像データです。*.Jpg,*.Bmpデータのみ読込可能です"));
    QVERIFY(w->currentSheet().Bmp.isEmpty());

    // Switched on while the window is open; the next photo loaded already follows it.
    m_dm->ini().writeBool(QStringLiteral("Cost"), QStringLiteral("PhotoGraph"), true);
    w->LoadPhotoFile(1, file);
    QVERIFY(!w->currentSheet().Jpg.isEmpty());
    w->SavePhotoAs(1);
    QVERIFY(proposed.endsWith(QStringLiteral("/パフェ_大_1.jpg")));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out.jpg"))));
    w->ePost->trigger();
    const std::optional<CostSheetRecord> stored = LoadCostSheet(t.db(), a);
    // The save keeps the difference between the two photos: both have their small picture, and
    // only the first has the full one.
    QVERIFY(!stored->sheet.Jpg.isEmpty());
    QVERIFY(!stored->sheet.Bmp.isEmpty());
    QVERIFY(stored->sheet.Jpg1.isEmpty());
    QVERIFY(!stored->sheet.Bmp1.isEmpty());
    KeepPicture(m_area.get(), QStringLiteral("cost-sheet-page"));

    // A pasted picture of any format is used; a clipboard without one changes nothing.
    QApplication::clipboard()->setText(QStringLiteral("ただの文字"));
    w->PastePhoto(2);
    QCOMPARE(w->editState(), EditState::Browse);
    // An image with a colour table, a different pixel format from the RGB32 picture loaded from
    // the file above.
    QImage gif(100, 200, QImage::Format_Indexed8);
    gif.setColorTable({qRgb(0, 128, 0)});
    gif.fill(0);
    QApplication::clipboard()->setImage(gif);
    w->PastePhoto(2);
    QCOMPARE(w->editState(), EditState::Edit);
    // An upright picture is bound by its height: 100 × 200 becomes 75 × 150. The full picture is
    // kept this time because the setting is still on.
    QCOMPARE(ImageFromData(w->currentSheet().Bmp1).size(), QSize(75, 150));
    QVERIFY(!w->currentSheet().Jpg1.isEmpty());
    w->eCancel->trigger();

    // Deleting clears both; cancelling brings them back.
    w->DeletePhoto(1);
    QVERIFY(w->currentSheet().Jpg.isEmpty());
    w->eCancel->trigger();
    QVERIFY(!w->currentSheet().Jpg.isEmpty());
}

void tst_GenkaWindow::printOffersBothLayouts()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    // Both dialogs live on the stack, and the services get only a pointer. The windows are
    // therefore closed at the end of the test, while the print dialog still exists.
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    TfmGenka *w = open();
    QVERIFY(w);
    // With no sheets the window must stop at the message. If it opened the dialog here, nothing
    // would close it, since the rejection is set up only for the second attempt.
    w->ePrint->trigger();
    QCOMPARE(m_messages->last(), QStringLiteral("印刷するデータはありません。"));
    const int a = addSheet(t.db(), QStringLiteral("A"));
    // The sheet was added behind the window's back; the list has to be read again before the
    // window knows it.
    w->eRefresh->trigger();
    QCOMPARE(w->CurrentCostNo(), a);
    // Must be queued before the trigger, which does not return while the dialog is open. The timer
    // fires inside the dialog's own event loop and rejects it, and the layout names can still be
    // read from the box afterwards.
    QTimer::singleShot(0, &printDlg, &QDialog::reject);
    w->ePrint->trigger();
    QStringList names;
    for (int i = 0; i < printDlg.ComboBox2->count(); ++i)
        names << printDlg.ComboBox2->itemText(i);
    QCOMPARE(names, (QStringList{QStringLiteral("普通紙Ａ４（材料原価調書）[新]"), QStringLiteral("普通紙Ａ４（材料原価調書）[旧]")}));
    QCOMPARE(printDlg.ComboBox2->currentIndex(), 0);
    m_area->closeAllSubWindows();
}

// Narrows the list, tries a search that is refused, then resets. The apostrophe in the first name
// is also the text searched for: it has to be matched as a character and not end a string in the
// SQL.
void tst_GenkaWindow::searchNarrowsAndResets()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int a = addSheet(t.db(), QStringLiteral("O'Neil風"));
    const int b = addSheet(t.db(), QStringLiteral("ハンバーグ"));
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    CostSearchFilter f;
    f.name = QStringLiteral("'");
    QVERIFY(w->RunSearch(f));
    QCOMPARE(w->ListCostNos(), QList<int>{a});
    // The ID box takes numbers only: nothing changes.
    CostSearchFilter bad;
    bad.code = QStringLiteral("x");
    QVERIFY(!w->RunSearch(bad));
    QCOMPARE(m_messages->last(), QStringLiteral("調書IDは数字で入力してください。"));
    QCOMPARE(w->ListCostNos(), QList<int>{a});
    // A refused search leaves the earlier filter in force as well as the list, so a later refresh
    // has the conditions that belong to the rows shown.
    QCOMPARE(w->searchFilter(), f);
    QVERIFY(w->RunSearch(CostSearchFilter()));
    QCOMPARE(w->ListCostNos(), (QList<int>{a, b}));
    KeepPicture(m_area.get(), QStringLiteral("cost-sheet-list"));
}

void tst_GenkaWindow::closesWhenTheListFailed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Dropped before the window opens, so the very first reading of the list fails.
    t->exec(QStringLiteral("DROP TABLE CostMast"));
    connect(t);
    // The pointer turns null when the window is destroyed, which is the only way to see the
    // deletion without touching a dead object.
    QPointer<TfmGenka> w = open();
    QVERIFY(w);
    QVERIFY(!w->listOpen());
    QVERIFY(!m_messages->texts().isEmpty());
    m_area->closeAllSubWindows();
    // Closing only schedules the deletion. processEvents() leaves such events alone, so they are
    // sent by name; a window that had refused to close would still be there after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
}

// Three sheets: one used by another, its user, and one on its own. The used one is refused
// outright without a question; the one on its own is asked about and goes only on Yes.
void tst_GenkaWindow::deleteGuardsAndQuestion()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("昆布"), 10, 1);
    const int base = addSheet(t.db(), QStringLiteral("だし"), {line(1, 1, food, QStringLiteral("1"), 10)});
    const int dish = addSheet(t.db(), QStringLiteral("煮物"), {line(1, 2, base, QStringLiteral("1"), 10)});
    const int lone = addSheet(t.db(), QStringLiteral("単品"), {line(1, 1, food, QStringLiteral("1"), 10)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(base);
    m_messages->clear();
    w->eDelete->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("原価調書で使用しているため削除できません。")});
    QCOMPARE(w->ListCostNos(), (QList<int>{base, dish, lone}));

    w->ShowSheet(lone);
    m_messages->clear();
    m_messages->answer(MsgAnswer::No);
    w->eDelete->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("削除してもよいですか？ 二度と復活することはできません。")});
    QCOMPARE(w->ListCostNos(), (QList<int>{base, dish, lone}));
    m_messages->answer(MsgAnswer::Yes);
    w->eDelete->trigger();
    QCOMPARE(w->ListCostNos(), (QList<int>{base, dish}));
    // The sheet deleted was the last in the list, so the window moves to the one before it rather
    // than staying on a number that no longer exists.
    QCOMPARE(w->CurrentCostNo(), dish);
    // The lines are stored in a table of their own and must go with the sheet, or they would stay
    // behind under a number without a sheet.
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostDetl WHERE CostNo = %1").arg(lone)).toInt(), 0);
}

// A sheet used by others can be saved, but only after a question. On No the edit stays open and
// the stored name is unchanged, so the user can still save or cancel.
void tst_GenkaWindow::savingAUsedSheetAsksFirst()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("昆布"), 10, 1);
    const int base = addSheet(t.db(), QStringLiteral("だし"), {line(1, 1, food, QStringLiteral("1"), 10)});
    addSheet(t.db(), QStringLiteral("煮物"), {line(1, 2, base, QStringLiteral("1"), 10)});
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(base);
    w->CostName->setText(QStringLiteral("合わせだし"));
    Q_EMIT w->CostName->textEdited(w->CostName->text());
    m_messages->clear();
    m_messages->answer(MsgAnswer::No);
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("他の調書で使用しています。よろしいですか。")});
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(LoadCostSheet(t.db(), base)->sheet.CostName, QStringLiteral("だし"));
    m_messages->clear();
    w->ePost->trigger(); // Yes
    // The question comes again on the second attempt: the earlier No is not remembered, and
    // neither does it block the save.
    QCOMPARE(m_messages->texts().size(), 1);
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(LoadCostSheet(t.db(), base)->sheet.CostName, QStringLiteral("合わせだし"));
}

// While the flag is up the window must ignore actions that would change the sheet shown. The last
// step repeats one of them with the flag down, which proves that the flag was the reason and not a
// missing second sheet.
void tst_GenkaWindow::busyWindowRefusesActions()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int a = addSheet(t.db(), QStringLiteral("A"));
    addSheet(t.db(), QStringLiteral("B"));
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(a);
    m_dm->flags.DatabaseOpening = true;
    w->eAdd->trigger();
    w->eNext->trigger();
    w->eAddcopy->trigger();
    m_dm->flags.DatabaseOpening = false;
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->CurrentCostNo(), a);
    w->eNext->trigger();
    QVERIFY(w->CurrentCostNo() != a);
}

// With the codeno setting at 2 the second column shows codes: the GoodsCode of the sheet for a
// component line, and the food's own FoodsNo for a food line. Both kinds are looked at, one in
// each sheet.
void tst_GenkaWindow::codeModeShowsCodes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("昆布"), 10, 1);
    const int base = addSheet(t.db(), QStringLiteral("だし"), {line(1, 1, food, QStringLiteral("1"), 10)});
    // addSheet gives no code, so it is written directly. The component stands on row 2 of the
    // dish, which also shows that the code appears on the line's own row.
    t->exec(QStringLiteral("UPDATE CostMast SET GoodsCode = '4901234' WHERE CostNo = %1").arg(base));
    const int dish = addSheet(t.db(), QStringLiteral("煮物"), {line(2, 2, base, QStringLiteral("1"), 10)});
    connect(t);
    // Written before open(), so the captions and the visible boxes are already those of the code
    // mode when the window is built.
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("codeno"), 2);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(dish);
    QCOMPARE(w->CostGrid->cellText(0, 2), QStringLiteral("JAN CODE"));
    QCOMPARE(w->CostGrid->cellText(2, 2), QStringLiteral("4901234"));
    QCOMPARE(w->IdCaption->text(), QStringLiteral(" JAN CODE"));
    // The code box takes the place of the sheet number. isVisibleTo answers for the inside of the
    // window and does not depend on the window itself being on the screen.
    QVERIFY(w->GoodsCode->isVisibleTo(w));
    QVERIFY(!w->CostNoLabel->isVisibleTo(w));
    w->ShowSheet(base);
    // F1 is the code addFood gives to every food.
    QCOMPARE(w->CostGrid->cellText(1, 2), QStringLiteral("F1"));
}

// The food used is the second one added. A register that merely opened on its first record would
// show the other name, so the comparison proves that it went to the food of the line.
void tst_GenkaWindow::foodLineOpensTheFoodRegister()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addFood(t.db(), QStringLiteral("昆布"), 10, 1);
    const int food = addFood(t.db(), QStringLiteral("鰹節"), 10, 1);
    const int base = addSheet(t.db(), QStringLiteral("だし"), {line(1, 1, food, QStringLiteral("1"), 10)});
    connect(t);
    // The food register belongs to the masters' windows, which init() does not register.
    RegisterMastersWindows(*m_registry);
    TfmGenka *w = open();
    QVERIFY(w);
    w->ShowSheet(base);
    QString shown;
    bool onDetail = false;
    // The dialog exists only while it is being shown, so the page and the name are noted here and
    // compared afterwards.
    w->dialogRunner = [&](QDialog &d) {
        if (auto *tanka = qobject_cast<TfmTanka *>(&d)) {
            onDetail = tanka->PageControl1->currentWidget() == tanka->DetailPage;
            shown = tanka->FoodsName->text();
        }
        return int(QDialog::Rejected);
    };
    w->JumpFromLine(1);
    QVERIFY(onDetail);
    QCOMPARE(shown, QStringLiteral("鰹節"));
    QCOMPARE(w->CurrentCostNo(), base);
    // Looking at a food does not leave the sheet, so there is nothing to go back to.
    QVERIFY(!w->eUndo->isEnabled());
}

void tst_GenkaWindow::searchDialogNarrowsCancelsAndResets()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int a = addSheet(t.db(), QStringLiteral("ハンバーグ"));
    const int b = addSheet(t.db(), QStringLiteral("オムライス"));
    const int c = addSheet(t.db(), QStringLiteral("親子丼"));
    // The prices are spread around the limit of 750 used below: 1200 and 800 are above it, 700 is
    // not.
    for (auto [no, yen] : {std::pair{a, 1200}, std::pair{b, 800}, std::pair{c, 700}}) {
        DbQuery q(t.db(), QStringLiteral("UPDATE CostMast SET Price = ? WHERE CostNo = ?"));
        q.bind(0, Currency::fromYen(yen)).bind(1, no).exec();
    }
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    // The runner stays the same for all three showings; only what the user does in between is
    // exchanged through step, which must be set before each trigger.
    std::function<void(TfmSearchCost &)> step;
    bool opened = false;
    w->dialogRunner = [&](QDialog &d) {
        auto *s = qobject_cast<TfmSearchCost *>(&d);
        if (!s)
            return int(QDialog::Rejected);
        opened = true;
        // Every showing starts with every condition cleared.
        [&] {
            // The checks stand in a small function of their own because a failing QVERIFY or
            // QCOMPARE returns without a value, which the runner, returning int, could not do. A
            // failure leaves only that inner function.
            QVERIFY(s->Edit1->text().isEmpty());
            QVERIFY(s->Edit2->text().isEmpty());
            QCOMPARE(s->ComboBox1->currentIndex(), -1);
            QCOMPARE(s->ComboBox2->currentIndex(), -1);
            QVERIFY(!s->DateCheck1->isChecked());
            QVERIFY(!s->Edit3->isEnabled());
        }();
        step(*s);
        return s->result();
    };
    step = [](TfmSearchCost &s) {
        // The number box takes digits only: "1x" is kept whole, never taken as 1, and refused.
        QTest::keyClicks(s.Edit6, QStringLiteral("1x"));
        QCOMPARE(s.Edit6->text(), QStringLiteral("1x"));
        QCOMPARE(TextRuleRefusal(s.Edit6), CharacterRefusalText(QStringLiteral("x"), KeyFilters::Digits));
        s.Edit6->clear();
        // At least 750 yen of sale price: 1200 and 800 stay and 700 drops out. The narrowed list
        // comes in a different order from that of the full one, with b before a.
        s.Edit2->setText(QStringLiteral("750"));
        s.ComboBox1->setCurrentIndex(2); // 以上
        s.ComboBox2->setCurrentIndex(5); // 販売価格
        s.Button1->click();
    };
    w->eSearch->trigger();
    QVERIFY(opened);
    QCOMPARE(w->ListCostNos(), (QList<int>{b, a}));
    step = [](TfmSearchCost &s) {
        s.Edit1->setText(QStringLiteral("親子"));
        s.Button2->click(); // キャンセル
    };
    w->eSearch->trigger();
    // The text typed before the cancel must not count; the list keeps the price condition of the
    // first search.
    QCOMPARE(w->ListCostNos(), (QList<int>{b, a}));
    step = [](TfmSearchCost &s) {
        s.ComboBox1->setCurrentIndex(0); // ～
        // The second value box is usable only with the range operator; it was disabled when the
        // dialog opened without an operator.
        QVERIFY(s.Edit3->isEnabled());
        s.Button4->click(); // 解除
    };
    w->eSearch->trigger();
    // The reset does more than clear the dialog: it takes effect at once, and all three sheets are
    // listed again in their first order.
    QCOMPARE(w->ListCostNos(), (QList<int>{a, b, c}));
}

// The main function needs only the class declared above, so test bodies may also follow it, as
// they do here. The macro creates the application object that widgets need.
QTEST_MAIN(tst_GenkaWindow)
#include "tst_genkawindow.moc"

// The goods register's 新規, 編集 and double click open the cost-sheet window on a new sheet or on
// the goods item; what was added there shows in the register when it comes forward again.
void tst_GenkaWindow::goodsRegisterHandsOverToTheSheets()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int a = addSheet(t.db(), QStringLiteral("ハンバーグ"), {}, 7);
    const int b = addSheet(t.db(), QStringLiteral("オムライス"), {}, 8);
    connect(t);
    TfmGenka *sheets = nullptr;
    // Plays the part of the main window: asked for the cost-sheet window, it opens it the first
    // time, later brings the same one forward, and returns it so that the register can hand over
    // the record. Any other class gets null.
    m_services->showChild = [&](const QString &windowClass) -> QWidget * {
        if (windowClass != u"TfmGenka")
            return nullptr;
        if (!sheets)
            sheets = open();
        m_area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(sheets->parentWidget()));
        return sheets;
    };
    auto *goods = new TfmGoods(*m_services);
    QMdiSubWindow *goodsSub = m_area->addSubWindow(goods);
    goodsSub->setAttribute(Qt::WA_DeleteOnClose);
    goodsSub->show();
    m_area->setActiveSubWindow(goodsSub);
    // The register lists the two sheets stored with a product number, and its key is the sheet
    // number, as locateKey below shows.
    QCOMPARE(goods->DBGrid1->recordCount(), 2);
    QVERIFY(goods->eAdd->isVisible());
    QVERIFY(goods->eEdit->isVisible());

    QVERIFY(goods->locateKey(b));
    goods->eEdit->trigger();
    QVERIFY(sheets);
    QCOMPARE(sheets->PageControl1->currentIndex(), 1);
    QCOMPARE(sheets->CurrentCostNo(), b);
    // The register itself stays on its list: editing happens in the sheet window and not on a page
    // of its own.
    QCOMPARE(goods->PageControl1->currentWidget(), goods->ListPage);

    m_area->setActiveSubWindow(goodsSub);
    QVERIFY(goods->locateKey(a));
    // locateKey has made the row current, so its index is the one a real double click would carry.
    Q_EMIT goods->DBGrid1->doubleClicked(goods->DBGrid1->currentIndex());
    QCOMPARE(sheets->CurrentCostNo(), a);
    QCOMPARE(m_area->activeSubWindow()->widget(), sheets);

    m_area->setActiveSubWindow(goodsSub);
    goods->eAdd->trigger();
    QCOMPARE(sheets->editState(), EditState::Insert);
    QCOMPARE(sheets->PageControl1->currentIndex(), 1);
    sheets->CostName->setText(QStringLiteral("親子丼"));
    Q_EMIT sheets->CostName->textEdited(sheets->CostName->text());
    sheets->BunruiNo->addItem(QStringLiteral("01"), QStringLiteral("01"));
    sheets->BunruiNo->setCurrentIndex(sheets->BunruiNo->count() - 1);
    Q_EMIT sheets->BunruiNo->activated(sheets->BunruiNo->currentIndex());
    sheets->ePost->trigger();
    QCOMPARE(sheets->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostMast")).toInt(), 3);

    // Back in the register the new sheet is listed.
    QCOMPARE(goods->DBGrid1->recordCount(), 2);
    // Until here the register still counted 2 although 3 are stored: it reads its list again when
    // it comes forward, not when the other window saves.
    m_area->setActiveSubWindow(goodsSub);
    QCOMPARE(goods->DBGrid1->recordCount(), 3);
    KeepPicture(m_area.get(), QStringLiteral("goods-register"));

    // Finding the new number shows that the third record is the sheet just saved, and not merely
    // that the count has gone up.
    QVERIFY(goods->locateKey(sheets->CurrentCostNo()));
}

// A full-width character counts two bytes and a half-width one a single byte, against a limit of
// 80. So 41 full-width characters, 82 bytes, are cut to 40, while 80 half-width ones stay as they
// are.
void tst_GenkaWindow::nameBoxCutsByBytes_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("41 full-width") << QString(41, u'牛') << QString(40, u'牛');
    QTest::newRow("50 full-width") << QString(50, u'鮭') << QString(40, u'鮭');
    QTest::newRow("80 half-width") << QString(80, u'A') << QString(80, u'A');
    // One byte for the A leaves 79, room for 39 characters of two bytes, 79 bytes in all. A
    // fortieth would make 81, so the cut falls before it and the last byte stays unused; a
    // character is not split.
    QTest::newRow("mixed") << QStringLiteral("A") + QString(45, u'鯛') << QStringLiteral("A") + QString(39, u'鯛');
}

// The sheet name is cut at the box to the 80 bytes its column holds, so the save never refuses it;
// a refusal of the store names the field by its caption, not by its table and column.
void tst_GenkaWindow::nameBoxCutsByBytes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    TfmGenka *w = open();
    QVERIFY(w);
    w->eAdd->trigger();
    w->CostName->setFocus();
    QApplication::clipboard()->setText(pasted);
    w->CostName->paste();
    QCOMPARE(w->CostName->text(), kept);
    Q_EMIT w->CostName->textEdited(w->CostName->text());
    w->BunruiNo->addItem(QStringLiteral("01"), QStringLiteral("01"));
    w->BunruiNo->setCurrentIndex(w->BunruiNo->count() - 1);
    Q_EMIT w->BunruiNo->activated(w->BunruiNo->currentIndex());
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT CostName FROM CostMast")).toString(), kept);

    CostSheetRecord r;
    // The box would cut this name, so the record goes to the store directly. The 41 characters
    // added make it too long in each row: the 80 half-width ones alone would fit, but with 82
    // bytes more they come to 162.
    r.sheet.CostName = pasted + QString(41, u'牛');
    r.sheet.BunruiNo = QStringLiteral("01");
    const SheetSaveResult refused = SaveCostSheet(t.db(), r, true);
    QCOMPARE(refused.status, SheetSaveResult::Status::Refused);
    QCOMPARE(refused.message, QStringLiteral("「商品名」は80バイトまでです。"));
}
