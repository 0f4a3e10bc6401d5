// The stock-taking window offscreen with the message script, on both engines: a new stock-take built
// through its dialog, counted in the grid (plain and case layouts), saved with its journal rows and
// shown again; the date moved after unlocking; re-sorting from memory; the checks of the dialog and
// the save; the three lists through the print dialog's routines.
#include "LedgerFixture.h"
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "RecordingStatus.h"
#include "SlipWindowChecks.h"
#include "TestDatabase.h"
#include "../print/PageItems.h"

#include "common/Conversions.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "ledger/StockJournal.h"
#include "print/PagePlayback.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "stock/StockBook.h"
#include "stock/ui/Registrations.h"
#include "stock/ui/TanaSlipWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/SpinEdit.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/TextRules.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace ledgerfix;

class tst_TanaSlipWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void buildCountSaveReopen();
    void refusedCellStopsTheWork_data() { SlipWindowChecks::AddWays(); }
    void refusedCellStopsTheWork();
    void caseLayoutCounting_data();
    void caseLayoutCounting();
    void caseCountComesBackAsCounted();
    void wholeAndLooseInEitherOrder_data();
    void wholeAndLooseInEitherOrder();
    void smallBookShowsAsItIs_data();
    void smallBookShowsAsItIs();
    void countsTakenExactlyOrRefusedWhole_data();
    void countsTakenExactlyOrRefusedWhole();
    void contentsShowWhole_data();
    void contentsShowWhole();
    void enterMoves_data();
    void enterMoves();
    void codeColumnFollowsTheSetting();
    void dateMovedAfterUnlocking();
    void impossibleDateRefused_data();
    void impossibleDateRefused();
    void newTakeDateTyped_data();
    void newTakeDateTyped();
    void cancelLeavesNoCountOfTheNewTake();
    void resortingReadsNoDatabase();
    void dialogChecks();
    void badHeaderIsRefused_data();
    void badHeaderIsRefused();
    void printsFromGridAndSupplier();

private:
    void connect(TestDatabase &t);
    std::unique_ptr<TfmTanaSlip> open();
    // 新規 through the dialog, answered with the date (and a basis and rate).
    void startTake(TfmTanaSlip &w, const QDate &date, int basis = 0, int rate = 100, int sort1 = 0);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

const QDate TakeDate(2024, 4, 10);

StockMove move(int foodsId, double in, double out, const QDate &date)
{
    StockMove m;
    m.ItemNo = 1;
    m.FoodsID = foodsId;
    m.NumberL = in;
    m.NumberR = out;
    m.WillDate = m.DueDate = date;
    return m;
}

int addFood(Db &db, const QString &name, double contents, const char *price, bool taxIncluded,
            const QString &storage = QString(), qint64 supplier = 0)
{
    return int(insertReturning(db,
                               QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, "
                                              "TaxChk, Taxation, StorageCode, SupplierID) VALUES (?, ?, ?, 'g', '袋', ?, ?, ?, ?, ?) "
                                              "RETURNING ID"),
                               {DbValue::param(QStringLiteral("F-") + name), DbValue::param(name), DbValue::param(contents),
                                DbValue::param(yen(price)), DbValue::param(taxIncluded), DbValue::param(Standard),
                                DbValue::param(storage), DbValue::param(supplier)}));
}

// Food F: 1000 g a bag at 1000 yen with tax, 2.05 bags on 04-10; food G: one piece at 1000 yen
// without tax, 1.5 in stock.
struct FoodsFG {
    int f = 0;
    int g = 0;
    explicit FoodsFG(Db &db, const QString &fStorage = QString(), const QString &gStorage = QString(), qint64 fSupplier = 0)
    {
        f = addFood(db, QStringLiteral("F"), 1000, "1000", true, fStorage, fSupplier);
        g = addFood(db, QStringLiteral("G"), 1, "1000", false, gStorage);
        const QString purchase = QString::fromUtf16(StockMoveKind::Purchase);
        AddStockMoves(db, purchase, 1, {move(f, 3000, 0, QDate(2024, 4, 1)), move(g, 1.5, 0, QDate(2024, 4, 1))});
        AddStockMoves(db, QString::fromUtf16(StockMoveKind::InOut), 3, {move(f, 0, 950, TakeDate)});
    }
};

void typeCell(StringGrid *grid, int row, int col, const QString &text)
{
    QVERIFY2(grid->editCell(row, col), qPrintable(QStringLiteral("cell %1/%2 not editable").arg(row).arg(col)));
    if (auto *list = qobject_cast<QComboBox *>(grid->openEditor()))
        list->setEditText(text);
    else if (auto *editor = qobject_cast<QLineEdit *>(grid->openEditor()))
        editor->setText(text);
    else
        QFAIL("no text editor");
    // A text the cell refuses stays in its open editor, with the reason.
    (void)grid->commitEditor();
}

int rowOfFood(const TfmTanaSlip &w, int foodsId)
{
    for (int i = 0; i < w.Lines().size(); ++i)
        if (!w.Lines()[i].isGroup && w.Lines()[i].FoodsID == foodsId)
            return i + 1;
    return -1;
}

void ctrlClick(QPushButton *button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), button->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(button, &press);
}

} // namespace

void tst_TanaSlipWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_TanaSlipWindow::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_TanaSlipWindow::connect(TestDatabase &t)
{
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET StockFlg = 1")).exec();
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

std::unique_ptr<TfmTanaSlip> tst_TanaSlipWindow::open()
{
    auto w = std::make_unique<TfmTanaSlip>(*m_services);
    w->today = [] { return QDate(2024, 4, 30); };
    w->resize(1200, 700);
    w->show();
    return w;
}

void tst_TanaSlipWindow::startTake(TfmTanaSlip &w, const QDate &date, int basis, int rate, int sort1)
{
    w.dialogRunner = [&](QDialog &dialog) {
        auto *add = qobject_cast<TfmTanaAddDlg *>(&dialog);
        if (!add)
            return int(QDialog::Rejected);
        add->AdjuDate->setDate(date);
        add->PriceType->setCurrentIndex(basis);
        add->PriceRateEdit->setValue(rate);
        add->SortCls1->setCurrentIndex(sort1);
        return int(QDialog::Accepted);
    };
    w.eAdd->trigger();
}

// 新規 at 04-10 on 標準単価 100 %: F 2.05 valued 909 (1863), G 1.5 at 1000 (1500), total 3363;
// counting F as 2.0 gives difference 0.05 and total 3318; the save stores that total and a journal
// row taking 50 g out; the inquiry then reads 2.0; a fresh window shows the stock-take again.
void tst_TanaSlipWindow::buildCountSaveReopen()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    auto w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("棚卸伝票"));
    QCOMPARE(w->PageControl1->tabText(0), QStringLiteral("一覧表"));
    QCOMPARE(w->PageControl1->tabText(1), QStringLiteral("伝票"));
    QVERIFY(!w->DetailPage->isEnabled());
    QCOMPARE(w->DBComboBox3->itemText(0), QStringLiteral("導入時在庫"));
    QCOMPARE(w->DBComboBox3->itemText(12), QStringLiteral("１２月棚卸"));

    startTake(*w, TakeDate);
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->DBComboBox3->currentText(), QStringLiteral("４月棚卸"));
    QCOMPARE(w->TanaDate->date(), TakeDate);
    QVERIFY(!w->TanaDate->isEnabled());
    const int f = rowOfFood(*w, foods.f), g = rowOfFood(*w, foods.g);
    QVERIFY(f > 0 && g > 0);
    StringGrid *grid = w->TanaGrid;
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pName), QStringLiteral("F"));
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pBook), QStringLiteral("2.05"));
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pCounted), QStringLiteral("2.05"));
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pDiff), QString()); // a zero shows as nothing
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pPrice), QStringLiteral("909"));
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pValue), QStringLiteral("1863"));
    QCOMPARE(grid->cellText(g, TfmTanaSlip::pValue), QStringLiteral("1500"));
    QCOMPARE(w->TanaGrid2->cellText(0, TfmTanaSlip::pName), QStringLiteral("合計"));
    QCOMPARE(w->TanaGrid2->cellText(0, TfmTanaSlip::pValue), QStringLiteral("3363"));
    // Only the counted, difference, price and remark cells of a food take input.
    QVERIFY(!grid->canEditCell(f, TfmTanaSlip::pBook));
    QVERIFY(!grid->canEditCell(f, TfmTanaSlip::pValue));
    QVERIFY(grid->canEditCell(f, TfmTanaSlip::pNote));

    typeCell(grid, f, TfmTanaSlip::pCounted, QStringLiteral("2"));
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pDiff), QStringLiteral("0.05"));
    QCOMPARE(grid->cellText(f, TfmTanaSlip::pValue), QStringLiteral("1818"));
    QCOMPARE(w->TanaGrid2->cellText(0, TfmTanaSlip::pValue), QStringLiteral("3318"));
    typeCell(grid, g, TfmTanaSlip::pNote, QStringLiteral("賞味期限切れ"));
    KeepPicture(w.get(), QStringLiteral("tanaslip-plain"));
    // A counted stock that is no number is refused and the cell keeps its figure.
    typeCell(grid, g, TfmTanaSlip::pCounted, QStringLiteral("1.2.3"));
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->texts().first().contains(QStringLiteral("行目")), qPrintable(m_messages->texts().first()));
    QCOMPARE(grid->cellText(g, TfmTanaSlip::pCounted), QStringLiteral("1.5"));
    grid->cancelEditor(); // Escape: the count typed goes
    m_messages->clear();

    w->ePost->trigger();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->DBEdit6->text(), QStringLiteral("1"));
    const qint64 id = w->Slip().take.ID;
    QVERIFY(id > 0);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT SumPrice FROM AdjuMast")), qint64(3318) * 10000);
    const QList<StockMove> moves = ReadStockMoves(t.db(), QString::fromUtf16(StockMoveKind::StockTake), id);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].FoodsID, foods.f);
    QCOMPARE(moves[0].NumberR, 50.0);
    QCOMPARE(moves[0].DueDate, TakeDate);
    QCOMPARE(BookStockOf(t.db(), foods.f, TakeDate), 2000.0);
    QVERIFY(w->ePrint->isEnabled());

    w.reset();
    auto again = open();
    QCOMPARE(again->DBGrid1->recordCount(), 1);
    KeepPicture(again.get(), QStringLiteral("tanaslip-list"));
    again->PageControl1->setCurrentWidget(again->DetailPage);
    QVERIFY(again->DetailPage->isEnabled());
    QCOMPARE(again->DBComboBox3->currentText(), QStringLiteral("４月棚卸"));
    QCOMPARE(again->TanaGrid->cellText(f, TfmTanaSlip::pCounted), QStringLiteral("2"));
    QCOMPARE(again->TanaGrid->cellText(g, TfmTanaSlip::pNote), QStringLiteral("賞味期限切れ"));
    QCOMPARE(again->TanaGrid2->cellText(0, TfmTanaSlip::pValue), QStringLiteral("3318"));
}

// 2,25 typed over a food's counted stock: the save, the close answered はい and the move to the
// first take are refused with the reason, once; nothing stored; corrected, it is saved.
void tst_TanaSlipWindow::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, way);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    auto w = open();
    for (const QDate &date : {TakeDate.addDays(-5), TakeDate}) {
        startTake(*w, date);
        w->ePost->trigger();
        QCOMPARE(w->editState(), EditState::Browse);
    }
    const int f = rowOfFood(*w, foods.f);
    typeCell(w->TanaGrid, f, TfmTanaSlip::pNote, QStringLiteral("棚A")); // the take is being edited
    QCOMPARE(m_messages->texts(), QStringList());
    const QString title = w->TanaGrid->columnSpec(TfmTanaSlip::pCounted).title;
    const QString message = TypedRefusalMessage(title, QStringLiteral("2,25"),
                                                CharacterRefusalText(QStringLiteral(","), KeyFilters::Decimal), f);
    SlipWindowChecks::RefusedCellStopsTheWork(*w, w->TanaGrid, *m_messages, t.db(), f, TfmTanaSlip::pCounted,
                                              QStringLiteral("2,25"), message, QStringLiteral("2.25"), way);
}

void tst_TanaSlipWindow::caseLayoutCounting_data()
{
    QTest::addColumn<QList<int>>("cols");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("counted");    // cases, loose
    QTest::addColumn<QStringList>("difference"); // cases, loose
    QTest::addColumn<int>("redCol");             // the difference cell shown red, or -1
    // Contents 12, book 2 cases 6 loose.
    const int cc = TfmTanaSlip::kCountCases, cl = TfmTanaSlip::kCountLoose;
    const int dc = TfmTanaSlip::kDiffCases, dl = TfmTanaSlip::kDiffLoose;
    QTest::newRow("counted 1 case 20 loose") << QList<int>{cc, cl} << QStringList{"1", "20"} << QStringList{"2", "8"}
                                             << QStringList{"", "-2"} << dl;
    QTest::newRow("counted 1 case") << QList<int>{cc} << QStringList{"1"} << QStringList{"1", "6"} << QStringList{"1", ""} << -1;
    QTest::newRow("difference 8 loose") << QList<int>{dl} << QStringList{"8"} << QStringList{"1", "10"}
                                        << QStringList{"", "8"} << -1;
    QTest::newRow("difference -1 case") << QList<int>{dc} << QStringList{"-1"} << QStringList{"3", "6"}
                                        << QStringList{"-1", ""} << dc;
}

// With [Whole] CaseUnit 1 the grid splits book, counted and difference into cases and loose, under
// one title each; an edit keeps the line whole and a negative difference shows in red.
void tst_TanaSlipWindow::caseLayoutCounting()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<int>, cols);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, counted);
    QFETCH(QStringList, difference);
    QFETCH(int, redCol);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("卵"), 12, "240", false);
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::Purchase), 1, {move(food, 30, 0, QDate(2024, 4, 1))});
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), 1);
    auto w = open();
    QCOMPARE(w->TanaGrid->colCount(), int(TfmTanaSlip::kColCount));
    startTake(*w, TakeDate);
    QCOMPARE(w->TanaGrid->cellText(1, TfmTanaSlip::kBookCases), QStringLiteral("2"));
    QCOMPARE(w->TanaGrid->cellText(1, TfmTanaSlip::kBookLoose), QStringLiteral("6"));
    QCOMPARE(w->TanaGrid->cellText(1, TfmTanaSlip::kCountLoose), QStringLiteral("6"));

    for (int i = 0; i < cols.size(); ++i)
        typeCell(w->TanaGrid, 1, cols[i], typed[i]);
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QCOMPARE((QStringList{w->TanaGrid->cellText(1, TfmTanaSlip::kCountCases), w->TanaGrid->cellText(1, TfmTanaSlip::kCountLoose)}),
             counted);
    QCOMPARE((QStringList{w->TanaGrid->cellText(1, TfmTanaSlip::kDiffCases), w->TanaGrid->cellText(1, TfmTanaSlip::kDiffLoose)}),
             difference);
    KeepPicture(w.get(), QStringLiteral("tanaslip-cases-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    for (int c : {int(TfmTanaSlip::kDiffCases), int(TfmTanaSlip::kDiffLoose)}) {
        const QVariant colour = w->TanaGrid->item(1, c)->data(Qt::ForegroundRole);
        QCOMPARE(colour.isValid() && colour.value<QColor>() == QColor(Qt::red), c == redCol);
    }
    // The value follows the counted total at the price (240 a case).
    const TanaLine &line = w->Lines().first();
    QCOMPARE(w->TanaGrid->cellText(1, TfmTanaSlip::kValue), RoundCurrByMode(0, 0, Currency::fromYen(240).times(line.counted)).toString());
}

void tst_TanaSlipWindow::countsTakenExactlyOrRefusedWhole_data()
{
    QTest::addColumn<bool>("cases");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason"); // empty: taken
    QTest::addColumn<QString>("held");   // the cell afterwards
    const int cc = TfmTanaSlip::kCountCases, cl = TfmTanaSlip::kCountLoose, dc = TfmTanaSlip::kDiffCases;
    const int pc = TfmTanaSlip::pCounted;
    const auto whole = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Integer); };
    const auto decimal = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Decimal); };
    // Contents 12, book 2 cases 6 loose (30 pieces).
    QTest::newRow("cases 1.5") << true << cc << "1.5" << whole(".") << "2";
    QTest::newRow("cases 1,0") << true << cc << "1,0" << whole(",") << "2";
    QTest::newRow("difference of cases -1.5") << true << dc << "-1.5" << whole(".") << "";
    QTest::newRow("loose 1,5") << true << cl << "1,5" << decimal(",") << "6";
    QTest::newRow("loose full-width") << true << cl << "１０" << decimal("１") << "6";
    QTest::newRow("cases 3") << true << cc << "3" << "" << "3";
    // The same food counted in purchase units: 2.5 in the book.
    QTest::newRow("counted 17 digits") << false << pc << "12345678901234567" << LengthRefusalText(16) << "2.5";
    QTest::newRow("counted 2,25") << false << pc << "2,25" << decimal(",") << "2.5";
    QTest::newRow("counted 2.25") << false << pc << "2.25" << "" << "2.25";
}

// A count typed into the stock-take grid is taken exactly, or refused whole with the reason naming
// the line and the cell, which keeps its figure: never part of it (1,5 as 15, 1.5 cases as 15).
void tst_TanaSlipWindow::countsTakenExactlyOrRefusedWhole()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, cases);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(QString, held);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("卵"), 12, "240", false);
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::Purchase), 1, {move(food, 30, 0, QDate(2024, 4, 1))});
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), cases ? 1 : 0);
    auto w = open();
    startTake(*w, TakeDate);
    typeCell(w->TanaGrid, 1, col, typed);
    const QString title = w->TanaGrid->columnSpec(col).title;
    QCOMPARE(m_messages->texts(), reason.isEmpty() ? QStringList() : QStringList{TypedRefusalMessage(title, typed, reason, 1)});
    QCOMPARE(w->TanaGrid->cellText(1, col), held);
    // A refused count keeps the save from going on until it is corrected or dropped (Escape).
    if (!reason.isEmpty()) {
        w->ePost->trigger();
        QCOMPARE(m_messages->texts().size(), 2);
        QVERIFY(w->editState() != EditState::Browse);
        w->TanaGrid->cancelEditor();
    }
    m_messages->clear();
    w->ePost->trigger();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QCOMPARE(w->editState(), EditState::Browse);
    // What is stored is what the grid took: the book (30 pieces) unless a count was taken.
    const double counted = !reason.isEmpty() ? 30 : cases ? 3 * 12 + 6 : typed.toDouble() * 12;
    QCOMPARE(BookStockOf(t.db(), food, TakeDate), counted);
}

// キャベツ, 12 pieces a case, 98.75 in the book: counted as 7 cases 10 pieces and saved, a fresh
// window shows 7 cases 10 pieces again with 4.75 pieces short, and the stock is 94 pieces.
void tst_TanaSlipWindow::caseCountComesBackAsCounted()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int cabbage = addFood(t.db(), QStringLiteral("キャベツ"), 12, "1200", false);
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::Purchase), 1, {move(cabbage, 98.75, 0, QDate(2024, 4, 1))});
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), 1);
    auto w = open();
    startTake(*w, TakeDate);
    typeCell(w->TanaGrid, 1, TfmTanaSlip::kCountCases, QStringLiteral("7"));
    typeCell(w->TanaGrid, 1, TfmTanaSlip::kCountLoose, QStringLiteral("10"));
    w->ePost->trigger();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QCOMPARE(BookStockOf(t.db(), cabbage, TakeDate), 94.0);

    w.reset();
    auto again = open();
    again->PageControl1->setCurrentWidget(again->DetailPage);
    QStringList shown;
    for (int c : {int(TfmTanaSlip::kBookCases), int(TfmTanaSlip::kBookLoose), int(TfmTanaSlip::kCountCases),
                  int(TfmTanaSlip::kCountLoose), int(TfmTanaSlip::kDiffCases), int(TfmTanaSlip::kDiffLoose)})
        shown << again->TanaGrid->cellText(1, c);
    QCOMPARE(shown, (QStringList{"8", "2.75", "7", "10", "", "4.75"}));
    QCOMPARE(again->TanaGrid->cellText(1, TfmTanaSlip::kValue), QStringLiteral("9400"));
    KeepPicture(again.get(), QStringLiteral("tanaslip-cases-reloaded"));
}

void tst_TanaSlipWindow::wholeAndLooseInEitherOrder_data()
{
    QTest::addColumn<QList<int>>("cols");
    QTest::addColumn<QStringList>("typed");
    const int cc = TfmTanaSlip::kCountCases, cl = TfmTanaSlip::kCountLoose;
    QTest::newRow("bags, then grams") << QList<int>{cc, cl} << QStringList{"0", "85.10045"};
    QTest::newRow("grams, then bags") << QList<int>{cl, cc} << QStringList{"85.10045", "0"};
}

// A bag of 1000 g, 4682.101 g in the book: 0 bags and 85.10045 g typed in either order show
// 85.1 g, and store and post 85.10045 g (4597.00055 g out, cut to 4597.0005).
void tst_TanaSlipWindow::wholeAndLooseInEitherOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<int>, cols);
    QFETCH(QStringList, typed);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("牛ひき肉"), 1000, "2002", false);
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::Purchase), 1, {move(food, 4682.101, 0, QDate(2024, 4, 1))});
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), 1);
    auto w = open();
    startTake(*w, TakeDate);
    for (int i = 0; i < cols.size(); ++i)
        typeCell(w->TanaGrid, 1, cols[i], typed[i]);
    QStringList shown;
    for (int c : {int(TfmTanaSlip::kCountCases), int(TfmTanaSlip::kCountLoose), int(TfmTanaSlip::kDiffCases),
                  int(TfmTanaSlip::kDiffLoose), int(TfmTanaSlip::kValue)})
        shown << w->TanaGrid->cellText(1, c);
    // 0.08510045 kg at 2002: 170.37110.. yen.
    QCOMPARE(shown, (QStringList{"", "85.1", "4", "597.001", "170"}));
    KeepPicture(w.get(), QStringLiteral("tanaslip-either-order-%1").arg(cols.first()));
    w->ePost->trigger();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    DbQuery q(t.db(), QStringLiteral("SELECT Zaiko FROM AdjuDetl WHERE FoodsID = ?"));
    q.bind(0, food);
    QVERIFY(q.first());
    QVERIFY(q.real(0) == w->Lines().first().counted);
    QCOMPARE(FormatFloat(TanaContents(q.real(0), 1000)), QStringLiteral("85.10045"));
    const QList<StockMove> moves = ReadStockMoves(t.db(), QString::fromUtf16(StockMoveKind::StockTake), w->Slip().take.ID);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].NumberR, 4597.0005);
}

void tst_TanaSlipWindow::smallBookShowsAsItIs_data()
{
    QTest::addColumn<int>("caseUnit");
    QTest::addColumn<QList<int>>("cols");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("plain") << 0 << QList<int>{TfmTanaSlip::pBook, TfmTanaSlip::pCounted, TfmTanaSlip::pDiff, TfmTanaSlip::pValue}
                           << QStringList{"-0.000399", "-0.000399", "", "-1"};
    QTest::newRow("cases and loose") << 1
                                     << QList<int>{TfmTanaSlip::kBookCases, TfmTanaSlip::kBookLoose, TfmTanaSlip::kCountCases,
                                                   TfmTanaSlip::kCountLoose, TfmTanaSlip::kValue}
                                     << QStringList{"0", "-0.399", "", "-0.399", "-1"};
}

// A book of -0.399 g of a 1000 g bag at 2002 shows as it is, and so does the count built from it,
// worth -0.798798 yen, -1: never a book of 0 and no count beside a value.
void tst_TanaSlipWindow::smallBookShowsAsItIs()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, caseUnit);
    QFETCH(QList<int>, cols);
    QFETCH(QStringList, shown);
    TestDatabase t(engine, TestSchema::Current);
    const int food = addFood(t.db(), QStringLiteral("塩"), 1000, "2002", false);
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::InOut), 1, {move(food, 0, 0.399, QDate(2024, 4, 1))});
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), caseUnit);
    auto w = open();
    startTake(*w, TakeDate);
    QStringList got;
    for (int c : cols)
        got << w->TanaGrid->cellText(1, c);
    QCOMPARE(got, shown);
    KeepPicture(w.get(), QStringLiteral("tanaslip-small-book-%1").arg(caseUnit));
    const int counted = caseUnit ? int(TfmTanaSlip::kCountLoose) : int(TfmTanaSlip::pCounted);
    const QVariant colour = w->TanaGrid->item(1, counted)->data(Qt::ForegroundRole);
    QVERIFY(colour.isValid() && colour.value<QColor>() == QColor(Qt::red));
}

void tst_TanaSlipWindow::contentsShowWhole_data()
{
    QTest::addColumn<int>("caseUnit");
    QTest::newRow("plain") << 0;
    QTest::newRow("cases and pieces") << 1;
}

// A long contents text ("1000 本/ケース") shows whole in the contents column, in either layout, and
// the totals row keeps lined up under it.
void tst_TanaSlipWindow::contentsShowWhole()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, caseUnit);
    TestDatabase t(engine, TestSchema::Current);
    const int beer = addFood(t.db(), QStringLiteral("瓶ビール"), 1000, "100", false);
    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET Unit = ?, SiireUnit = ?"))
        .bind(0, QStringLiteral("本")).bind(1, QStringLiteral("ケース")).exec();
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::Purchase), 1, {move(beer, 2400, 0, QDate(2024, 4, 1))});
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), caseUnit);
    auto w = open();
    startTake(*w, TakeDate);
    StringGrid *grid = w->TanaGrid;
    const int row = rowOfFood(*w, beer);
    QVERIFY(row > 0);
    const QString shown = grid->fixedCellText(row, TfmTanaSlip::kContents).trimmed();
    QCOMPARE(shown, QStringLiteral("1000 本/ケース"));
    const std::optional<QFont> font = grid->columnSpec(TfmTanaSlip::kContents).font;
    const int needed = QFontMetrics(font ? *font : grid->font()).horizontalAdvance(shown) + 4;
    QVERIFY2(grid->colWidth(TfmTanaSlip::kContents) >= needed,
             qPrintable(QStringLiteral("%1 in %2 px").arg(needed).arg(grid->colWidth(TfmTanaSlip::kContents))));
    QCOMPARE(w->TanaGrid2->colWidth(TfmTanaSlip::kContents), grid->colWidth(TfmTanaSlip::kContents));
    int columns = 0;
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c)
        columns += grid->colWidth(c);
    QVERIFY2(columns <= grid->viewport()->width(),
             qPrintable(QStringLiteral("%1 in %2").arg(columns).arg(grid->viewport()->width())));
    KeepPicture(w.get(), QStringLiteral("tanaslip-long-contents-%1").arg(caseUnit));
}

void tst_TanaSlipWindow::enterMoves_data()
{
    QTest::addColumn<int>("caseUnit");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("fromCol");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toCol");
    using T = TfmTanaSlip;
    // Two foods: rows 1 and 2.
    QTest::newRow("plain 0 stays") << 0 << 0 << 1 << int(T::pCounted) << 1 << int(T::pCounted);
    QTest::newRow("plain 1 code to counted") << 0 << 1 << 1 << int(T::pCode) << 1 << int(T::pCounted);
    QTest::newRow("plain 1 counted to next row") << 0 << 1 << 1 << int(T::pCounted) << 2 << int(T::pCounted);
    QTest::newRow("plain 2 counted to difference") << 0 << 2 << 1 << int(T::pCounted) << 1 << int(T::pDiff);
    QTest::newRow("plain 2 price to remark") << 0 << 2 << 1 << int(T::pPrice) << 1 << int(T::pNote);
    QTest::newRow("plain 2 remark to next row") << 0 << 2 << 1 << int(T::pNote) << 2 << int(T::pCounted);
    QTest::newRow("cases 1 cases to loose") << 1 << 1 << 1 << int(T::kCountCases) << 1 << int(T::kCountLoose);
    QTest::newRow("cases 1 loose to next row") << 1 << 1 << 1 << int(T::kCountLoose) << 2 << int(T::kCountCases);
    QTest::newRow("cases 1 last row stays") << 1 << 1 << 2 << int(T::kCountLoose) << 2 << int(T::kCountLoose);
    QTest::newRow("cases 2 loose to difference") << 1 << 2 << 1 << int(T::kCountLoose) << 1 << int(T::kDiffCases);
    QTest::newRow("cases 2 difference loose to price") << 1 << 2 << 1 << int(T::kDiffLoose) << 1 << int(T::kPrice);
}

// Enter moves by [Option] CellMovement through the cells of the layout; on the last row the move
// to the next row does nothing.
void tst_TanaSlipWindow::enterMoves()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, caseUnit);
    QFETCH(int, mode);
    QFETCH(int, fromRow);
    QFETCH(int, fromCol);
    QFETCH(int, toRow);
    QFETCH(int, toCol);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("CaseUnit"), caseUnit);
    auto w = open();
    startTake(*w, TakeDate);
    QCOMPARE(w->TanaGrid->rowCount(), 3);
    w->TanaGrid->setCellMovement(mode);
    w->TanaGrid->setCurrentCell(fromRow, fromCol);
    w->TanaGrid->moveByEnter();
    QCOMPARE(w->TanaGrid->currentRow(), toRow);
    QCOMPARE(w->TanaGrid->currentColumn(), toCol);
}

// [Whole] codeno 1 turns the code column's caption into "CODE" with the food numbers; 0 back to
// "ID" with the IDs, on the lines shown.
void tst_TanaSlipWindow::codeColumnFollowsTheSetting()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    auto w = open();
    startTake(*w, TakeDate);
    const int f = rowOfFood(*w, foods.f);
    QCOMPARE(w->TanaGrid->columnSpec(TfmTanaSlip::pCode).title, QStringLiteral("ID"));
    QCOMPARE(w->TanaGrid->cellText(f, TfmTanaSlip::pCode), QString::number(foods.f));
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("codeno"), 1);
    w->ApplyViewOptions();
    QCOMPARE(w->TanaGrid->columnSpec(TfmTanaSlip::pCode).title, QStringLiteral("CODE"));
    QCOMPARE(w->TanaGrid->cellText(f, TfmTanaSlip::pCode), QStringLiteral("F-F"));
    QCOMPARE(w->editState(), EditState::Insert);
}

// Unlocked by Ctrl+click, the date of a saved stock-take moves to 04-05: saving asks about the
// later stock-take (its own 04-10), the lines stay as counted and the journal row takes the new
// date. A plain click unlocks nothing.
void tst_TanaSlipWindow::dateMovedAfterUnlocking()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    auto w = open();
    startTake(*w, TakeDate);
    const int f = rowOfFood(*w, foods.f);
    typeCell(w->TanaGrid, f, TfmTanaSlip::pCounted, QStringLiteral("2"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);

    QTest::mouseClick(w->plButton4, Qt::LeftButton);
    QVERIFY(!w->TanaDate->isEnabled());
    ctrlClick(w->plButton4);
    QVERIFY(w->TanaDate->isEnabled());
    w->TanaDate->setDate(QDate(2024, 4, 5));
    QCOMPARE(w->editState(), EditState::Edit);
    m_messages->answer(MsgAnswer::Yes);
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("2024/04/10 に棚卸しが行われています。よろしいですか？")});
    QCOMPARE(w->editState(), EditState::Browse);
    const qint64 id = w->Slip().take.ID;
    const QList<StockMove> moves = ReadStockMoves(t.db(), QString::fromUtf16(StockMoveKind::StockTake), id);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].NumberR, 50.0);
    QCOMPARE(moves[0].DueDate, QDate(2024, 4, 5));
    QCOMPARE(w->TanaGrid->cellText(f, TfmTanaSlip::pBook), QStringLiteral("2.05"));
    QCOMPARE(w->TanaGrid->cellText(f, TfmTanaSlip::pDiff), QStringLiteral("0.05"));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM AdjuMast")), 1);
}

void tst_TanaSlipWindow::impossibleDateRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // as the message names it (a month that is none without its day)
    QTest::newRow("20260230") << "20260230" << "2026/02/30";
    QTest::newRow("20230229") << "20230229" << "2023/02/29";
    QTest::newRow("20261301") << "20261301" << "2026/13";
    QTest::newRow("20260431") << "20260431" << "2026/04/31";
    QTest::newRow("2026/02/30") << "2026/02/30" << "2026/02/30";
}

// An impossible date typed into the unlocked 実施日 of a saved stock-take is refused with its
// reason: the box shows the date again, the stock-take is not put into editing, and a save stores
// the date and the journal row as they were.
void tst_TanaSlipWindow::impossibleDateRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    auto w = open();
    startTake(*w, TakeDate);
    typeCell(w->TanaGrid, rowOfFood(*w, foods.f), TfmTanaSlip::pCounted, QStringLiteral("2"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    const qint64 id = w->Slip().take.ID;
    m_messages->clear();

    ctrlClick(w->plButton4);
    QVERIFY(w->TanaDate->isEnabled());
    QApplication::setActiveWindow(w.get());
    w->TanaDate->setFocus();
    w->TanaDate->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(w->TanaDate, typed);
    QTest::keyClick(w->TanaDate, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(),
             QStringList{(shown.count(u'/') == 1 ? QStringLiteral("%1 という年月はありません。正しい日付を入力してください。")
                                                  : QStringLiteral("%1 という日付はありません。正しい日付を入力してください。"))
                                 .arg(shown)});
    QCOMPARE(w->TanaDate->date(), TakeDate);
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->Slip().take.AdjuDate, TakeDate);
    w->ePost->trigger();
    DbQuery q(t.db(), QStringLiteral("SELECT AdjuDate FROM AdjuMast WHERE ID = ?"));
    q.bind(0, id).exec();
    QVERIFY(q.next());
    QCOMPARE(q.date(0), TakeDate);
    const QList<StockMove> moves = ReadStockMoves(t.db(), QString::fromUtf16(StockMoveKind::StockTake), id);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].DueDate, TakeDate);
}

void tst_TanaSlipWindow::newTakeDateTyped_data()
{
    QTest::addColumn<QString>("typed"); // into 実施日 of 新規, then 作成 clicked
    QTest::addColumn<QDate>("stored");  // the date the stock-take is saved with
    QTest::addColumn<QString>("message");
    const QDate today(2024, 4, 30); // the window's today: 実施日 proposed
    QTest::newRow("20240410") << "20240410" << QDate(2024, 4, 10) << "";
    QTest::newRow("2024/4/5") << "2024/4/5" << QDate(2024, 4, 5) << "";
    QTest::newRow("month 03 then day 31 by parts") << "\t03\t31" << QDate(2024, 3, 31) << "";
    QTest::newRow("20240230") << "20240230" << today << "2024/02/30 という日付はありません。正しい日付を入力してください。";
    QTest::newRow("00000000") << "00000000" << today << "0000/00/00 という日付はありません。正しい日付を入力してください。";
    QTest::newRow("20240431 by parts") << "2024\t04\t31" << today
                                       << "2024/04/31 という日付はありません。正しい日付を入力してください。";
}

// 実施日 typed in the 新規 dialog and 作成 clicked: a date that exists makes the stock-take of that
// date; an impossible one is refused with its reason, the dialog stays with the date it showed
// (never a default such as 2000/01/01), and 作成 then makes the stock-take of the date shown. The
// save stores the date the stock-take was made with.
void tst_TanaSlipWindow::newTakeDateTyped()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, typed);
    QFETCH(QDate, stored);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    auto w = open();
    int refusals = 0;
    w->dialogRunner = [&](QDialog &dialog) {
        auto *add = qobject_cast<TfmTanaAddDlg *>(&dialog);
        if (!add)
            return int(QDialog::Rejected);
        add->show();
        QApplication::setActiveWindow(add);
        add->AdjuDate->setFocus(Qt::TabFocusReason);
        for (const QChar c : typed) {
            if (c == u'\t')
                QTest::keyClick(add->AdjuDate, Qt::Key_Tab);
            else
                QTest::keyClicks(add->AdjuDate, QString(c));
        }
        add->OkButton->click();
        QCoreApplication::processEvents();
        if (add->result() != QDialog::Accepted) {
            ++refusals;
            if (add->AdjuDate->date() != QDate(2024, 4, 30) || add->AdjuDate->text() != QStringLiteral("2024/04/30"))
                return int(QDialog::Rejected);
            add->OkButton->click();
        }
        return add->result();
    };
    w->eAdd->trigger();
    QCOMPARE(refusals, message.isEmpty() ? 0 : 1);
    QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->TanaDate->date(), stored);
    typeCell(w->TanaGrid, rowOfFood(*w, foods.f), TfmTanaSlip::pCounted, QStringLiteral("2"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    DbQuery q(t.db(), QStringLiteral("SELECT AdjuDate FROM AdjuMast"));
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.date(0), stored);
    QVERIFY(!q.next());
}

// キャンセル of a new stock-take takes its count of lines ("2 件") out of the status bar: the
// position of the stock-take shown again comes back.
void tst_TanaSlipWindow::cancelLeavesNoCountOfTheNewTake()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    RecordingStatus status;
    auto w = open();
    startTake(*w, TakeDate);
    QCOMPARE(status.panelText(1), QStringLiteral("2 件"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    const QString position = status.panelText(1);
    QVERIFY2(!position.endsWith(QStringLiteral("件")), qPrintable(position));
    startTake(*w, QDate(2024, 4, 20));
    QCOMPARE(status.panelText(1), QStringLiteral("2 件"));
    w->eCancel->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(status.panelText(1), position);
}

// Re-sorting by 保管庫 regroups the lines shown, read from memory: a storage changed in the
// register meanwhile plays no part, and the stock-take is not put into editing.
void tst_TanaSlipWindow::resortingReadsNoDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    DbQuery(t.db(), QStringLiteral("INSERT INTO Storage (Code, StorageName) VALUES ('01', '冷蔵庫'), ('02', '倉庫')")).exec();
    FoodsFG foods(t.db(), QStringLiteral("02"), QStringLiteral("01"));
    connect(t);
    auto w = open();
    startTake(*w, TakeDate);
    typeCell(w->TanaGrid, rowOfFood(*w, foods.f), TfmTanaSlip::pCounted, QStringLiteral("2"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->Lines().size(), 2);

    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET StorageCode = '01'")).exec();
    w->ComboBox2->setCurrentIndex(2);
    QMetaObject::invokeMethod(w->ComboBox2, "activated", Q_ARG(int, 2));
    QCOMPARE(w->editState(), EditState::Browse);
    QStringList names;
    for (int r = 1; r <= w->Lines().size(); ++r)
        names << w->TanaGrid->cellText(r, TfmTanaSlip::pName);
    QCOMPARE(names, (QStringList{"【冷蔵庫】", "G", "【倉庫】", "F"}));
    KeepPicture(w.get(), QStringLiteral("tanaslip-grouped"));
    QVERIFY(!w->TanaGrid->canEditCell(1, TfmTanaSlip::pCounted));
    // The counted figure travels with its line.
    QCOMPARE(w->TanaGrid->cellText(4, TfmTanaSlip::pCounted), QStringLiteral("2"));
    QCOMPARE(w->TanaGrid2->cellText(0, TfmTanaSlip::pValue), QStringLiteral("3318"));
}

// The dialog: cancelled, nothing starts; a date in the cleared period is refused; a date on the
// latest stock-take asks, and No starts nothing.
void tst_TanaSlipWindow::dialogChecks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    DbQuery(t.db(), QStringLiteral("INSERT INTO AdjuMast (AdjuDate, EditAdju, PriceType, PriceRate, SortCls1, SortCls2) "
                                   "VALUES (?, '前回', 1, 90, 2, 1)"))
        .bind(0, QDate(2024, 3, 31))
        .exec();
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, QDate(2024, 1, 31)).exec();
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 3);
    auto w = open();
    const int listed = w->DBGrid1->recordCount();

    // The presets come from the last stock-take.
    int basis = -1, rate = -1, sort1 = -1, sort2 = -1;
    w->dialogRunner = [&](QDialog &dialog) {
        auto *add = qobject_cast<TfmTanaAddDlg *>(&dialog);
        basis = add->PriceType->currentIndex();
        rate = add->PriceRateEdit->value();
        sort1 = add->SortCls1->currentIndex();
        sort2 = add->SortCls2->currentIndex();
        return int(QDialog::Rejected);
    };
    w->eAdd->trigger();
    if (listed > 0)
        QCOMPARE((QList<int>{basis, rate, sort1, sort2}), (QList<int>{1, 90, 2, 1}));
    QCOMPARE(w->editState(), EditState::Browse);
    QVERIFY(m_messages->texts().isEmpty());

    startTake(*w, QDate(2024, 1, 20));
    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("\"2024/01/31\"までの伝票は削除済みです。\n\"2024/02/01\"以降の伝票入力のみ有効です。")});
    QCOMPARE(w->editState(), EditState::Browse);

    m_messages->clear();
    m_messages->answer(MsgAnswer::No);
    startTake(*w, QDate(2024, 3, 31));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("2024/03/31 に棚卸しが行われています。よろしいですか？")});
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM AdjuMast")), 1);
}

void tst_TanaSlipWindow::badHeaderIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("field");
    QTest::newRow("no name") << QString() << QStringLiteral("100") << QStringLiteral("入出庫先の入力が必要です。");
    QTest::newRow("rate 0") << QStringLiteral("４月棚卸") << QStringLiteral("0") << QStringLiteral("評価率");
    QTest::newRow("rate 101") << QStringLiteral("４月棚卸") << QStringLiteral("101") << QStringLiteral("評価率");
}

// A stock-take without a name or with a rate outside 1 to 100 is refused with a message naming
// the field; nothing is written and the edit stays.
void tst_TanaSlipWindow::badHeaderIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, name);
    QFETCH(QString, rate);
    QFETCH(QString, field);
    TestDatabase t(engine, TestSchema::Current);
    FoodsFG foods(t.db());
    connect(t);
    auto w = open();
    startTake(*w, TakeDate);
    w->DBComboBox3->setEditText(name);
    ctrlClick(w->plButton6);
    QVERIFY(w->Edit1->isEnabled());
    w->Edit1->setText(rate);
    Q_EMIT w->Edit1->editingFinished();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->texts().first().contains(field), qPrintable(m_messages->texts().first()));
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM AdjuMast")), 0);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM AdjuDetl")), 0);
}

// Registered in the window registry, the window attaches its three lists to the print dialog;
// 印刷 offers them; from the grid they print its lines and total; for one supplier the saved
// lines of that supplier's foods, and for a supplier without foods the count sheet finds nothing
// while the list still prints its empty page.
void tst_TanaSlipWindow::printsFromGridAndSupplier()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = insertReturning(t.db(), QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('S1', '山田商店') RETURNING ID"), {});
    insertReturning(t.db(), QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('S2', '空商店') RETURNING ID"), {});
    FoodsFG foods(t.db(), QString(), QString(), s1);
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    WindowRegistry registry;
    RegisterStockWindows(registry);
    m_services->registry = &registry;
    const QString countSheet = QStringLiteral("普通紙Ａ４（棚卸準備表）");
    const QString list = QStringLiteral("普通紙Ａ４（棚卸表）");
    const QString detail = QStringLiteral("普通紙Ａ４（棚卸明細表）");
    {
        auto w = open();
        QVERIFY(printDlg.Reports().isAttached(countSheet));
        QVERIFY(printDlg.Reports().isAttached(list));
        QVERIFY(printDlg.Reports().isAttached(detail));
        // Nothing listed: nothing to print.
        w->ePrintExecute();
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("印刷するデータはありません。")});
        m_messages->clear();

        startTake(*w, TakeDate);
        w->ePost->trigger();
        QCOMPARE(w->editState(), EditState::Browse);

        QStringList offered;
        QTimer::singleShot(0, &printDlg, [&] {
            for (int i = 0; i < printDlg.ComboBox2->count(); ++i)
                offered << printDlg.ComboBox2->itemText(i);
            printDlg.reject();
        });
        w->ePrint->trigger();
        QCOMPARE(offered, (QStringList{countSheet, list, detail}));

        TPrevX canvas;
        QVERIFY(printDlg.Reports().run(list, canvas, printDlg.Settings()));
        QCOMPARE(canvas.Title, QStringLiteral("棚卸表"));
        QCOMPARE(canvas.PageCount(), 1);
        QVERIFY(PageTexts(canvas.Page(0)).contains(QStringLiteral("棚卸評価額：3,363     ")));
        TPrevX detailCanvas;
        QVERIFY(printDlg.Reports().run(detail, detailCanvas, printDlg.Settings()));
        QCOMPARE(detailCanvas.Title, QStringLiteral("棚卸明細表"));
        TPrevX sheetCanvas;
        QVERIFY(printDlg.Reports().run(countSheet, sheetCanvas, printDlg.Settings()));
        KeepReport(canvas, QStringLiteral("tanaslip-list"));
        KeepReport(detailCanvas, QStringLiteral("tanaslip-detail"));
        KeepReport(sheetCanvas, QStringLiteral("tanaslip-countsheet"));

        // One supplier: its saved lines, no total.
        w->CheckBox1->setChecked(false);
        w->DBLookupComboBox5->setCurrentIndex(0);
        TPrevX one;
        QVERIFY(printDlg.Reports().run(list, one, printDlg.Settings()));
        QVERIFY(PageTexts(one.Page(0)).contains(QStringLiteral("<山田商店>")));
        QVERIFY(PageTexts(one.Page(0)).contains(QStringLiteral("棚卸評価額： ----")));
        KeepReport(one, QStringLiteral("tanaslip-list-supplier"));
        // A supplier without foods.
        w->DBLookupComboBox5->setCurrentIndex(1);
        TPrevX none;
        QVERIFY(!printDlg.Reports().run(countSheet, none, printDlg.Settings()));
        TPrevX emptyList;
        QVERIFY(printDlg.Reports().run(list, emptyList, printDlg.Settings()));
        QCOMPARE(emptyList.PageCount(), 1);
    }
    QVERIFY(!printDlg.Reports().isAttached(list));
    QVERIFY(qobject_cast<TfmTanaSlip *>(registry.createChild(QStringLiteral("TfmTanaSlip"), *m_services, nullptr)));
}

QTEST_MAIN(tst_TanaSlipWindow)
#include "tst_tanaslipwindow.moc"
