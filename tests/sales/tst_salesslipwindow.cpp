// The sales slip window as a clerk meets it, offscreen with the message script, on SQLite and
// PostgreSQL: a slip typed through the grid stores exactly its rows, the customer's terms and the
// dates they propose, the cash-deal tax rule, an invoiced slip's state, the copy one year on and
// the new slip after it, the print action's report list, and the busy flag that keeps a second
// action out.
#include "SessionFixture.h"
#include "SlipWindowChecks.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "masters/ui/CustomerWindow.h"
#include "masters/ui/Registrations.h"
#include "sales/SalesSlip.h"
#include "sales/ui/Registrations.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/NumberedList.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include <functional>

class tst_SalesSlipWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void slipTypedThroughTheGrid();
    void termsProposeTheDates();
    void impossibleDatesRefused_data();
    void impossibleDatesRefused();
    void closingDateTyped();
    void taxByTheClosingDate();
    void gridMenuCutCopyPaste();
    void newSlipWithoutCustomers();
    void goodsMadeAfterTheWindowOpened();
    void goodsListFollowsTheRegister();
    void cashDealTaxRule_data();
    void cashDealTaxRule();
    void invoicedSlipShowsItsState_data();
    void invoicedSlipShowsItsState();
    void copyThenNewStartsFromDefaults();
    void customerFromTheRegister_data();
    void customerFromTheRegister();
    void customerRegisteredSince();
    void leavingAnEditedSlip_data();
    void leavingAnEditedSlip();
    void refusedCellStopsTheWork_data() { SlipWindowChecks::AddWays(); }
    void refusedCellStopsTheWork();
    void repriceOnTaxModeChange();
    void overflowIsNeverSaved();
    void printOffersTheSlipReports();
    void busyFlagKeepsActionsOut();
    void referenceModeWithoutWriteRight();

private:
    void connect(TestDatabase &t, const QString &user = QString(), const QString &password = QString());
    std::unique_ptr<TfmSalesSlip> open();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString Exempt = QString::fromUtf16(TaxClassExempt);

Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

qint64 addCustomer(Db &db, const QString &no, const QString &name, int dealKind, int closingDay, int month, int day,
                   int taxjob)
{
    DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, "
                                 "TaxFrac) VALUES (?, ?, ?, ?, ?, ?, ?, 0) RETURNING ID"));
    q.bind(0, no).bind(1, name).bind(2, dealKind).bind(3, closingDay).bind(4, month).bind(5, day).bind(6, taxjob);
    return q.first() ? q.int64(0) : 0;
}

int addGoods(Db &db, int goodsNo, const QString &name, const char *price, const QString &taxation)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, Genka, TaxFlg, Taxation, GoodsNo, GoodsFlg, Unit) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING CostNo"));
    q.bind(0, name).bind(1, yen(price)).bind(2, yen("120")).bind(3, false).bind(4, taxation).bind(5, goodsNo);
    q.bind(6, true).bind(7, QStringLiteral("皿"));
    return q.first() ? q.integer(0) : 0;
}

void typeCell(StringGrid *grid, int row, int col, const QString &text)
{
    QVERIFY(grid->editCell(row, col));
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    QVERIFY(editor);
    editor->setText(text);
    QVERIFY(grid->commitEditor());
}

// A stored slip of the customer, through the slip service.
qint64 storeSlip(Db &db, qint64 customerId, const QDate &sales, int dealKind, int taxMode, qint64 number = 0)
{
    SalesSlipEdit edit;
    SaleMastRow &h = edit.slip.head;
    h.CustomerID = customerId;
    h.SalesDate = sales;
    h.SimeDate = sales;
    h.SihaDate = sales.addMonths(1);
    h.Fix_0 = dealKind;
    h.TaxJob = taxMode;
    h.SalesNo = number;
    h.GuestType = 3;
    SaleDetlRow line;
    line.ItemNo = 1;
    line.CostNo = 1;
    line.GoodsNo = 101;
    line.Number = 2;
    line.Price = yen("1000");
    line.Taxation = Standard;
    edit.slip.lines << line;
    h.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(db, customerId, taxMode, sales)));
    return SaveSlip(db, edit) ? edit.slip.head.ID : 0;
}

QStringList storedLines(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ItemNo, GoodsNo, CostNo, Number, Price, SubTotal, JunPrice, Taxation "
                                 "FROM SaleDetl WHERE ID = ? ORDER BY ItemNo"));
    q.bind(0, id);
    q.exec();
    QStringList out;
    while (q.next()) {
        out << QStringLiteral("%1: %2/%3 %4 x %5 = %6 (%7) %8")
                   .arg(q.integer(0))
                   .arg(q.value(1).isNull() ? QStringLiteral("-") : QString::number(q.integer(1)))
                   .arg(q.value(2).isNull() ? QStringLiteral("-") : QString::number(q.integer(2)))
                   .arg(q.value(3).isNull() ? QStringLiteral("-") : QString::number(q.value(3).toDouble()))
                   .arg(q.money(4).toString(), q.money(5).toString(),
                        q.value(6).isNull() ? QStringLiteral("-") : q.money(6).toString(), q.text(7));
    }
    return out;
}

} // namespace

void tst_SalesSlipWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_SalesSlipWindow::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_SalesSlipWindow::connect(TestDatabase &t, const QString &user, const QString &password)
{
    PointSessionAt(*m_dm, t, user, password);
    QVERIFY(m_dm->connectDatabase());
}

std::unique_ptr<TfmSalesSlip> tst_SalesSlipWindow::open()
{
    auto w = std::make_unique<TfmSalesSlip>(*m_services);
    w->resize(1100, 680);
    w->show();
    w->activateWindow();
    return w;
}

// The worked slip, typed as a clerk types it: 定食 1000 x 3 in row 1, 弁当 500 x 2 (reduced) in
// row 3, 券 200 x 1 (non-taxable) in row 4, tax per slip, closing at the month's end 2024-04-30.
// The save stores exactly these rows and the three tax lines.
void tst_SalesSlipWindow::slipTypedThroughTheGrid()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 customer = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("レストラン桜"), 2, 31, 1, 31, 1);
    QCOMPARE(addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard), 1);
    QCOMPARE(addGoods(t.db(), 102, QStringLiteral("弁当"), "500", Reduced), 2);
    QCOMPARE(addGoods(t.db(), 103, QStringLiteral("券"), "200", Exempt), 3);
    connect(t);
    // The guest panel and the remark column shown.
    m_dm->ini().writeBool(QStringLiteral("SaleSlip"), QStringLiteral("Details"), true);
    m_dm->ini().writeBool(QStringLiteral("SaleSlip"), QStringLiteral("Okonomi"), true);
    auto w = open();
    QVERIFY(!w->GuestPanel->isHidden());
    QVERIFY(!w->SalesGrid->isColumnHidden(SalesCol::Remark));
    QCOMPARE(w->windowTitle(), QStringLiteral("売上伝票"));
    QCOMPARE(w->PageControl1->tabText(0), QStringLiteral("一覧表"));
    QCOMPARE(w->PageControl1->tabText(1), QStringLiteral("伝票"));
    QCOMPARE(w->DBGrid1->recordCount(), 0);
    QVERIFY(!w->DetailPage->isEnabled());

    w->eAdd->trigger();
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->PageControl1->currentWidget(), w->DetailPage);
    QCOMPARE(w->Head().CustomerID, customer);
    QCOMPARE(w->CustCode->text(), QStringLiteral("A1"));
    QCOMPARE(w->Keitai->currentText(), QStringLiteral("掛（締め請求）"));
    QCOMPARE(w->Zei->currentText(), QStringLiteral("税抜(伝票計)"));
    QCOMPARE(w->DB_No->text(), QString());
    w->SalesDate->setDate(QDate(2024, 4, 10));
    QCOMPARE(w->SimeDate->date(), QDate(2024, 4, 30));
    QCOMPARE(w->SihaDate->date(), QDate(2024, 5, 31));
    QCOMPARE(w->ProsMsg01->text(), QStringLiteral("売掛"));
    QCOMPARE(w->ProsMsg02->text(), QStringLiteral("未発行"));

    typeCell(w->SalesGrid, 1, 1, QStringLiteral("101"));
    typeCell(w->SalesGrid, 1, 5, QStringLiteral("3"));
    typeCell(w->SalesGrid, 3, 1, QStringLiteral("102"));
    typeCell(w->SalesGrid, 3, 5, QStringLiteral("2"));
    typeCell(w->SalesGrid, 4, 1, QStringLiteral("103"));
    typeCell(w->SalesGrid, 4, 5, QStringLiteral("1"));
    // A quantity in a row without goods is taken back.
    typeCell(w->SalesGrid, 6, 5, QStringLiteral("9"));
    QCOMPARE(w->SalesGrid->cellText(6, 5), QString());
    QCOMPARE(w->SalesGrid->cellText(3, 2), QStringLiteral("弁当 (※)"));
    QVERIFY(w->SalesGrid->isChecked(3, 3));
    QCOMPARE(w->SalesGrid->cellText(1, 8), QStringLiteral("3000"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Sum), QStringLiteral("4200"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Tax), QStringLiteral("380"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Total), QStringLiteral("4580"));
    QCOMPARE(w->SalesGrid2->cellText(0, SalesTotalCol::Tax), QStringLiteral("外税"));
    // Enter stays in the grid and moves by [Option] CellMovement (the remark column shown).
    w->SalesGrid->setCellMovement(1);
    w->SalesGrid->setCurrentCell(2, 1);
    QTest::keyClick(w->SalesGrid, Qt::Key_Return);
    QCOMPARE(w->SalesGrid->currentColumn(), 5);
    QTest::keyClick(w->SalesGrid, Qt::Key_Return);
    QCOMPARE(w->SalesGrid->currentRow(), 3);
    QCOMPARE(w->SalesGrid->currentColumn(), 1);
    w->SalesGrid->setCellMovement(2);
    w->SalesGrid->setCurrentCell(2, 3);
    QTest::keyClick(w->SalesGrid, Qt::Key_Return);
    QCOMPARE(w->SalesGrid->currentColumn(), 4);
    w->SalesGrid->setCellMovement(0);
    // From the tax change on the mark column takes clicks; before it (by the closing date) not.
    QVERIFY(w->SalesGrid->canEditCell(1, SalesCol::Mark));
    w->SimeDate->setDate(QDate(2019, 9, 30));
    QVERIFY(!w->SalesGrid->canEditCell(1, SalesCol::Mark));
    w->SimeDate->setDate(QDate(2024, 4, 30));
    QVERIFY(w->SalesGrid->canEditCell(1, SalesCol::Mark));
    KeepPicture(w.get(), QStringLiteral("salesslip-page"));

    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->DB_No->text(), QStringLiteral("1"));
    QCOMPARE(w->DBGrid1->recordCount(), 1);
    const qint64 id = w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    QCOMPARE(w->PrintScope().slipId, id);
    DbQuery q(t.db(), QStringLiteral("SELECT SumTotal, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2, Tax, Total, KNumber, "
                                     "SalesNo, SimeDate, SihaDate, GuestAge, Man FROM SaleMast WHERE ID = ?"));
    q.bind(0, id);
    QVERIFY(q.first());
    QStringList header;
    for (int i = 0; i < 8; ++i)
        header << q.money(i).toString();
    header << QString::number(q.integer(8)) << QString::number(q.int64(9));
    QCOMPARE(header, (QStringList{"4200", "3000", "1000", "200", "300", "80", "380", "4580", "3", "1"}));
    QCOMPARE(q.date(10), QDate(2024, 4, 30));
    QCOMPARE(q.date(11), QDate(2024, 5, 31));
    QCOMPARE(q.integer(12), 1); // the [SaleSlip] defaults
    QCOMPARE(q.integer(13), 1);
    QCOMPARE(storedLines(t.db(), id),
             (QStringList{"1: 101/1 3 x 1000 = 3000 (1000) 課税", "3: 102/2 2 x 500 = 1000 (500) 軽８％",
                          "4: 103/3 1 x 200 = 200 (200) 非課税", "9111: -/- - x 4000 = 380 (-) ",
                          "9112: -/- - x 3000 = 300 (-) ", "9113: -/- - x 1000 = 80 (-) "}));

    // The list shows the slip as a clerk reads it.
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("CustomerName")).toString(), QStringLiteral("レストラン桜"));
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("Bay")).toString(), QStringLiteral("売掛"));
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("Sei")).toString(), QStringLiteral("未発行"));
    w->PageControl1->setCurrentWidget(w->ListPage);
    KeepPicture(w.get(), QStringLiteral("salesslip-list"));
}

// A customer with terms 20 / next month / 10 on 2023-03-21 proposes 2023-04-20 and 2023-05-10;
// a typed closing date re-derives only the collection date. Choosing the same customer again
// leaves the slip's own deal kind alone; another customer brings its terms.
void tst_SalesSlipWindow::termsProposeTheDates()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    const qint64 other = addCustomer(t.db(), QStringLiteral("B1"), QStringLiteral("食堂あおば"), 0, 31, 1, 31, 0);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->eAdd->trigger();
    w->SalesDate->setDate(QDate(2023, 3, 21));
    QCOMPARE(w->SimeDate->date(), QDate(2023, 4, 20));
    QCOMPARE(w->SihaDate->date(), QDate(2023, 5, 10));
    QVERIFY(w->SimeDate->isEnabled());
    QVERIFY(w->SihaDate->isEnabled());
    w->SimeDate->setDate(QDate(2023, 5, 20));
    QCOMPARE(w->SihaDate->date(), QDate(2023, 6, 10));
    QCOMPARE(w->Head().SihaDate, QDate(2023, 6, 10));
    // A sales date typed digit by digit proposes nothing on its way (it passes 2023/02/21); the
    // finished one does.
    w->SalesDate->setFocus();
    w->SalesDate->setSelectedSection(QDateTimeEdit::YearSection);
    for (const QChar c : QStringLiteral("20230219")) {
        QTest::keyClicks(w->SalesDate, QString(c));
        QCOMPARE((QList<QDate>{w->Head().SalesDate, w->SimeDate->date()}), (QList<QDate>{QDate(2023, 3, 21), QDate(2023, 5, 20)}));
    }
    QTest::keyClick(w->SalesDate, Qt::Key_Return);
    QCOMPARE((QList<QDate>{w->Head().SalesDate, w->SimeDate->date(), w->SihaDate->date()}),
             (QList<QDate>{QDate(2023, 2, 19), QDate(2023, 2, 20), QDate(2023, 3, 10)}));
    // Enter went on to the next box.
    QVERIFY(!w->SalesDate->hasFocus());
    w->SalesDate->setDate(QDate(2023, 3, 21));

    // Per-slip credit: the closing date is fixed, the collection date is typed.
    w->Keitai->setCurrentIndex(1);
    Q_EMIT w->Keitai->activated(1);
    QVERIFY(!w->SimeDate->isEnabled());
    QVERIFY(w->SihaDate->isEnabled());
    QCOMPARE(w->SimeDate->date(), QDate(2023, 3, 21));

    // The same customer again: nothing is re-applied.
    const int same = w->DB_CustomerName->currentIndex();
    Q_EMIT w->DB_CustomerName->activated(same);
    QCOMPARE(w->Keitai->currentIndex(), 1);
    QCOMPARE(w->Head().Fix_0, 1);

    // Another customer by its code.
    w->CustCode->setFocus();
    w->CustCode->setText(QStringLiteral("B1"));
    w->SalesDate->setFocus();
    QCOMPARE(w->Head().CustomerID, other);
    QCOMPARE(w->Keitai->currentText(), QStringLiteral("現金販売"));
    QCOMPARE(w->Zei->currentText(), QStringLiteral("税込"));
    QCOMPARE(w->SimeDate->date(), QDate(2023, 3, 21));
    QCOMPARE(w->ProsMsg02->text(), QStringLiteral("入金"));
    QVERIFY(!w->SimeDate->isEnabled());
    // An unknown code goes back.
    w->CustCode->setFocus();
    w->CustCode->setText(QStringLiteral("ZZ"));
    w->SalesDate->setFocus();
    QCOMPARE(w->CustCode->text(), QStringLiteral("B1"));
    QCOMPARE(w->Head().CustomerID, other);
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_SalesSlipWindow::impossibleDatesRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // as the message names it (a month that is none without its day)
    QTest::newRow("20260230") << "20260230" << "2026/02/30";
    QTest::newRow("20230229") << "20230229" << "2023/02/29";
    QTest::newRow("20261301") << "20261301" << "2026/13";
    QTest::newRow("20260431") << "20260431" << "2026/04/31";
    QTest::newRow("2026/02/30") << "2026/02/30" << "2026/02/30";
}

// An impossible sales date typed and finished with Enter is refused with its reason: the box shows
// its date again, the closing and collection dates stay, and the save stores the dates as they were.
void tst_SalesSlipWindow::impossibleDatesRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    QCOMPARE(addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard), 1);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->eAdd->trigger();
    w->SalesDate->setDate(QDate(2023, 3, 21));
    typeCell(w->SalesGrid, 1, 1, QStringLiteral("101"));
    typeCell(w->SalesGrid, 1, 5, QStringLiteral("1"));
    const QList<QDate> before{QDate(2023, 3, 21), QDate(2023, 4, 20), QDate(2023, 5, 10)};
    const auto dates = [&w] {
        return QList<QDate>{w->SalesDate->date(), w->SimeDate->date(), w->SihaDate->date()};
    };
    QCOMPARE(dates(), before);
    m_messages->clear();
    w->SalesDate->setFocus();
    w->SalesDate->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(w->SalesDate, typed);
    QTest::keyClick(w->SalesDate, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(),
             QStringList{(shown.count(u'/') == 1 ? QStringLiteral("%1 という年月はありません。正しい日付を入力してください。")
                                                  : QStringLiteral("%1 という日付はありません。正しい日付を入力してください。"))
                                 .arg(shown)});
    QCOMPARE(dates(), before);
    QCOMPARE((QList<QDate>{w->Head().SalesDate, w->Head().SimeDate, w->Head().SihaDate}), before);
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    DbQuery q(t.db(), QStringLiteral("SELECT SalesDate, SimeDate, SihaDate FROM SaleMast"));
    QVERIFY(q.first());
    QCOMPARE((QList<QDate>{q.date(0), q.date(1), q.date(2)}), before);
    QVERIFY(!q.next());
}

// 締め日 typed over month ends (the dates a clerk meets every day), a leap day and a first of the
// month, as 8 digits, with separators and part by part with Tab: a date that exists is taken
// exactly and 回収日 follows it once, when it is finished; an impossible one is refused with the
// box back at its start and 回収日 unmoved. Nothing moves while the date is typed.
void tst_SalesSlipWindow::closingDateTyped()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->eAdd->trigger();
    w->SalesDate->setDate(QDate(2026, 1, 5));
    QVERIFY(w->SimeDate->isEnabled());
    const QList<QDate> starts{QDate(2026, 1, 31), QDate(2026, 12, 31), QDate(2024, 2, 29), QDate(2026, 3, 1),
                              QDate(2026, 4, 30)};
    struct Target {
        const char *y, *m, *d;
    };
    const std::vector<Target> targets{{"2026", "02", "28"}, {"2026", "11", "30"}, {"2026", "04", "15"}, {"2024", "02", "29"},
                                      {"2026", "12", "31"}, {"2026", "02", "31"}, {"2026", "11", "31"}, {"2025", "02", "29"},
                                      {"2026", "13", "01"}, {"2026", "04", "31"}};
    const std::vector<std::pair<const char *, std::function<void(const Target &)>>> ways{
        {"8 digits", [&](const Target &x) { QTest::keyClicks(w->SimeDate, QString::fromLatin1(x.y) + QLatin1String(x.m) + QLatin1String(x.d)); }},
        {"with separators",
         [&](const Target &x) {
             QTest::keyClicks(w->SimeDate, QStringLiteral("%1/%2/%3").arg(QLatin1String(x.y)).arg(QString::fromLatin1(x.m).toInt()).arg(QString::fromLatin1(x.d).toInt()));
         }},
        {"parts with Tab",
         [&](const Target &x) {
             QTest::keyClicks(w->SimeDate, QLatin1String(x.y));
             QTest::keyClick(w->SimeDate, Qt::Key_Tab);
             QTest::keyClicks(w->SimeDate, QLatin1String(x.m));
             QTest::keyClick(w->SimeDate, Qt::Key_Tab);
             QTest::keyClicks(w->SimeDate, QLatin1String(x.d));
         }},
    };
    QSignalSpy collection(w->SihaDate, &QDateEdit::dateChanged);
    for (const QDate &start : starts) {
        for (const Target &x : targets) {
            for (const auto &[how, way] : ways) {
                const QString row = QStringLiteral("start %1, %2%3%4 %5").arg(start.toString(Qt::ISODate), QLatin1String(x.y),
                                                                            QLatin1String(x.m), QLatin1String(x.d), QLatin1String(how));
                const QDate target(QString::fromLatin1(x.y).toInt(), QString::fromLatin1(x.m).toInt(), QString::fromLatin1(x.d).toInt());
                // The collection date the terms give the target, as for a date set by the program.
                QDate due;
                if (target.isValid()) {
                    w->SimeDate->setDate(target);
                    due = w->SihaDate->date();
                }
                w->SimeDate->setDate(start);
                const QDate startDue = w->SihaDate->date();
                collection.clear();
                m_messages->clear();
                w->SimeDate->setFocus();
                QTRY_VERIFY(w->SimeDate->hasFocus());
                w->SimeDate->setSelectedSection(QDateTimeEdit::YearSection);
                way(x);
                QVERIFY2(w->SimeDate->date() == start && collection.isEmpty() && w->Head().SimeDate == start, qPrintable(row));
                QTest::keyClick(w->SimeDate, Qt::Key_Return);
                QCoreApplication::processEvents();
                if (target.isValid()) {
                    QVERIFY2(w->SimeDate->date() == target && w->Head().SimeDate == target, qPrintable(row));
                    QVERIFY2(w->SihaDate->date() == due && w->Head().SihaDate == due, qPrintable(row));
                    QVERIFY2(collection.size() == (due == startDue ? 0 : 1), qPrintable(row));
                    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(row + m_messages->texts().join(u' ')));
                } else {
                    QVERIFY2(w->SimeDate->date() == start && w->Head().SimeDate == start, qPrintable(row));
                    QVERIFY2(w->SimeDate->text() == start.toString(QStringLiteral("yyyy/MM/dd")), qPrintable(row));
                    QVERIFY2(w->SihaDate->date() == startDue && collection.isEmpty(), qPrintable(row));
                    QVERIFY2(m_messages->texts().size() == 1, qPrintable(row + m_messages->texts().join(u' ')));
                }
            }
        }
    }
}

// With no customer in the register a new slip shows none, and its save is refused with the
// message; nothing is stored and the slip stays new.
// Sold before the tax change and closed after it: the lines are taxed by the closing date, shown and
// stored alike (10 % and 8 %, each rate with its row), not by the sales date (8 % for all).
void tst_SalesSlipWindow::taxByTheClosingDate()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("レストラン桜"), 2, 31, 1, 31, 1);
    QCOMPARE(addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard), 1);
    QCOMPARE(addGoods(t.db(), 102, QStringLiteral("弁当"), "500", Reduced), 2);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    w->SalesDate->setDate(QDate(2019, 9, 25));
    QCOMPARE(w->SimeDate->date(), QDate(2019, 9, 30));
    w->SimeDate->setDate(QDate(2019, 10, 31));
    typeCell(w->SalesGrid, 1, 1, QStringLiteral("101"));
    typeCell(w->SalesGrid, 1, 5, QStringLiteral("1"));
    typeCell(w->SalesGrid, 2, 1, QStringLiteral("102"));
    typeCell(w->SalesGrid, 2, 5, QStringLiteral("1"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Tax), QStringLiteral("140"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Total), QStringLiteral("1640"));
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    const qint64 id = w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    DbQuery q(t.db(), QStringLiteral("SELECT SumPrice1, SumPrice2, Tax1, Tax2, Tax, Total, SalesDate, SimeDate FROM SaleMast "
                                     "WHERE ID = ?"));
    q.bind(0, id);
    QVERIFY(q.first());
    QStringList header;
    for (int i = 0; i < 6; ++i)
        header << q.money(i).toString();
    QCOMPARE(header, (QStringList{"1000", "500", "100", "40", "140", "1640"}));
    QCOMPARE(q.date(6), QDate(2019, 9, 25));
    QCOMPARE(q.date(7), QDate(2019, 10, 31));
    QCOMPARE(storedLines(t.db(), id).mid(2), (QStringList{"9111: -/- - x 1500 = 140 (-) ", "9112: -/- - x 1000 = 100 (-) ",
                                                          "9113: -/- - x 500 = 40 (-) "}));
    // 再計算 belongs to the slip page.
    QVERIFY(w->eCalc->isEnabled());
    w->PageControl1->setCurrentWidget(w->ListPage);
    QVERIFY(!w->eCalc->isEnabled());
    w->PageControl1->setCurrentWidget(w->DetailPage);
    QVERIFY(w->eCalc->isEnabled());
}

// The line grid's menu offers cut, copy and paste; they work on the current cell as typing does.
void tst_SalesSlipWindow::gridMenuCutCopyPaste()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: what it tests is the window's own, the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("レストラン桜"), 2, 31, 1, 31, 1);
    QCOMPARE(addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard), 1);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    typeCell(w->SalesGrid, 1, 1, QStringLiteral("101"));
    typeCell(w->SalesGrid, 1, 5, QStringLiteral("3"));
    QStringList texts;
    QAction *cut = nullptr, *copy = nullptr, *paste = nullptr;
    for (QAction *a : w->SalesGrid->actions()) {
        texts << a->text();
        if (a->objectName() == u"EditCut")
            cut = a;
        else if (a->objectName() == u"EditCopy")
            copy = a;
        else if (a->objectName() == u"EditPaste")
            paste = a;
    }
    QVERIFY2(cut && copy && paste, qPrintable(texts.join(u',')));
    QCOMPARE(texts.mid(texts.size() - 3), (QStringList{"切り取り", "コピー", "貼り付け"}));
    w->SalesGrid->setCurrentCell(1, 5);
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3"));
    QApplication::clipboard()->setText(QStringLiteral("5"));
    paste->trigger();
    QCOMPARE(w->SalesGrid->cellText(1, 5), QStringLiteral("5"));
    QCOMPARE(w->SalesGrid->cellText(1, 8), QStringLiteral("5000"));
    QApplication::clipboard()->clear();
    cut->trigger();
    QCOMPARE(w->SalesGrid->cellText(1, 5), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("5"));
}

void tst_SalesSlipWindow::newSlipWithoutCustomers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->DB_CustomerName->currentIndex(), -1);
    QCOMPARE(w->CustCode->text(), QString());
    typeCell(w->SalesGrid, 1, SalesCol::GoodsNo, QStringLiteral("101"));
    typeCell(w->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("1"));
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("得意先名の選択が必要です。")});
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->SalesGrid->cellText(1, SalesCol::GoodsNo), QStringLiteral("101"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleDetl")).toInt(), 0);
    // ｷｬﾝｾﾙ drops the new slip: the page is empty again.
    w->eCancel->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QVERIFY(!w->DetailPage->isEnabled());
}

// A goods item made after the window opened (here through another connection, as another seat
// would) is sold by its number on the slip being typed, which keeps its other lines; a number no
// item has is still refused by name. The goods list shows the new item too.
void tst_SalesSlipWindow::goodsMadeAfterTheWindowOpened()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("レストラン桜"), 2, 31, 1, 31, 1);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    connect(t);
    auto w = open();
    QCOMPARE(w->DB_Shouhin->count(), 1);
    w->eAdd->trigger();
    typeCell(w->SalesGrid, 1, SalesCol::GoodsNo, QStringLiteral("101"));
    typeCell(w->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("2"));
    addGoods(t.db(), 205, QStringLiteral("季節の御膳"), "2500", Standard);
    m_messages->clear();
    typeCell(w->SalesGrid, 2, SalesCol::GoodsNo, QStringLiteral("205"));
    typeCell(w->SalesGrid, 2, SalesCol::Quantity, QStringLiteral("1"));
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->SalesGrid->cellText(2, SalesCol::Name), QStringLiteral("季節の御膳"));
    QCOMPARE(w->SalesGrid->cellText(2, SalesCol::Amount), QStringLiteral("2500"));
    QCOMPARE(w->SalesGrid->cellText(1, SalesCol::Amount), QStringLiteral("2000"));
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->DB_Shouhin->count(), 2);
    const QList<QListWidgetItem *> shown = w->DB_Shouhin->findItems(QStringLiteral("季節の御膳"), Qt::MatchExactly);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.front()->data(NumberedListRole).toString(), QStringLiteral("205"));

    typeCell(w->SalesGrid, 3, SalesCol::GoodsNo, QStringLiteral("999"));
    QCOMPARE(m_messages->texts(), QStringList{UnknownGoodsNoMessage(QStringLiteral("999"), 3)});
    QCOMPARE(w->SalesGrid->cellText(3, SalesCol::Name), QString());
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    const qint64 id = t->scalar(QStringLiteral("SELECT MAX(ID) FROM SaleMast")).toLongLong();
    QCOMPARE(storedLines(t.db(), id).mid(0, 2),
             (QStringList{"1: 101/1 2 x 1000 = 2000 (1000) 課税", "2: 205/2 1 x 2500 = 2500 (2500) 課税"}));
}

// Goods and a class registered while another window stood in front show in the goods list and the
// class filter when the slip window comes forward again, without a typed number or 更新; the class
// filters the list.
void tst_SalesSlipWindow::goodsListFollowsTheRegister()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("レストラン桜"), 2, 31, 1, 31, 1);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    connect(t);
    QMdiArea area;
    area.resize(1200, 760);
    area.show();
    auto *w = new TfmSalesSlip(*m_services);
    QMdiSubWindow *sub = area.addSubWindow(w);
    sub->show();
    QMdiSubWindow *other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(sub);
    QCOMPARE(w->DB_Shouhin->count(), 1);
    QCOMPARE(w->DB_Bunrui->count(), 0);
    area.setActiveSubWindow(other);
    addGoods(t.db(), 205, QStringLiteral("季節の御膳"), "2500", Standard);
    t->exec(QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('K1', '季節')"));
    t->exec(QStringLiteral("UPDATE CostMast SET BunruiNo = 'K1' WHERE GoodsNo = 205"));
    QCOMPARE(w->DB_Shouhin->count(), 1);
    area.setActiveSubWindow(sub);
    QCOMPARE(w->DB_Shouhin->count(), 2);
    const QList<QListWidgetItem *> shown = w->DB_Shouhin->findItems(QStringLiteral("季節の御膳"), Qt::MatchExactly);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.front()->data(NumberedListRole).toString(), QStringLiteral("205"));
    QCOMPARE(w->DB_Bunrui->count(), 1);
    QCOMPARE(w->DB_Bunrui->itemText(0), QStringLiteral("季節"));
    QCOMPARE(w->DB_Bunrui->currentIndex(), -1);
    w->DB_Bunrui->setCurrentIndex(0);
    Q_EMIT w->DB_Bunrui->activated(0);
    QVERIFY(!shown.front()->isHidden());
    QVERIFY(w->DB_Shouhin->findItems(QStringLiteral("定食"), Qt::MatchExactly).front()->isHidden());

    // Another class later: the filter keeps its class and place.
    area.setActiveSubWindow(other);
    t->exec(QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('A0', '前菜')"));
    area.setActiveSubWindow(sub);
    QCOMPARE(w->DB_Bunrui->count(), 2);
    QCOMPARE(w->DB_Bunrui->currentText(), QStringLiteral("季節"));
    QCOMPARE(w->Button1->text(), QStringLiteral("解除"));
    QVERIFY(w->DB_Shouhin->findItems(QStringLiteral("定食"), Qt::MatchExactly).front()->isHidden());
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_SalesSlipWindow::cashDealTaxRule_data()
{
    QTest::addColumn<int>("customerTaxjob");
    QTest::addColumn<QString>("how"); // "deal": the deal kind becomes cash; "tax": mode 2 chosen on a cash slip
    QTest::addColumn<int>("taxAfter");
    QTest::addColumn<bool>("warned");
    QTest::newRow("tax on the invoice, deal becomes cash") << 2 << "deal" << 1 << true;
    QTest::newRow("tax included, deal becomes cash") << 0 << "deal" << 0 << false;
    QTest::newRow("cash slip, tax on the invoice chosen") << 0 << "tax" << 1 << true;
}

void tst_SalesSlipWindow::cashDealTaxRule()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, customerTaxjob);
    QFETCH(QString, how);
    QFETCH(int, taxAfter);
    QFETCH(bool, warned);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, customerTaxjob);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    w->Keitai->setCurrentIndex(0);
    Q_EMIT w->Keitai->activated(0);
    if (how == u"tax") {
        w->Zei->setCurrentIndex(2);
        Q_EMIT w->Zei->activated(2);
    }
    QCOMPARE(w->Zei->currentIndex(), taxAfter);
    QCOMPARE(w->Head().TaxJob, taxAfter);
    QCOMPARE(m_messages->texts(),
             warned ? QStringList{QStringLiteral("取引区分が「現金販売」の場合は税抜(伝票計)になります。")} : QStringList());
    QCOMPARE(w->ProsMsg01->text(), QStringLiteral("現金"));
}

// A slip in an issued invoice: 締切 (or 回収 once collected) on the slip page, its header and the
// delete disabled; the list shows the closing date and 済.
void tst_SalesSlipWindow::invoicedSlipShowsItsState_data()
{
    QTest::addColumn<bool>("collected");
    QTest::addColumn<QString>("billing");
    QTest::addColumn<QString>("inn");
    QTest::newRow("closed") << false << "締切" << "";
    QTest::newRow("collected") << true << "回収" << "済";
}

void tst_SalesSlipWindow::invoicedSlipShowsItsState()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, collected);
    QFETCH(QString, billing);
    QFETCH(QString, inn);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    const qint64 unbilled = storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 1);
    const qint64 held = storeSlip(t.db(), c, QDate(2024, 4, 20), 2, 1);
    QVERIFY(unbilled > 0 && held > 0);
    DbQuery inv(t.db(), QStringLiteral("INSERT INTO SaleClMat (CustomerID, SimeDate, SihaDate, MinnFlg) VALUES (?, ?, ?, ?) "
                                       "RETURNING ID"));
    inv.bind(0, c).bind(1, QDate(2024, 4, 20)).bind(2, QDate(2024, 5, 10)).bind(3, collected);
    QVERIFY(inv.first());
    const qint64 invoice = inv.int64(0);
    inv.finish();
    DbQuery(t.db(), QStringLiteral("INSERT INTO SaleClDel (ID, Date, Card, CardID, ItemNo) VALUES (?, ?, '1', ?, 1)"))
        .bind(0, invoice)
        .bind(1, QDate(2024, 4, 20))
        .bind(2, held)
        .exec();
    connect(t);
    auto w = open();
    QCOMPARE(w->DBGrid1->recordCount(), 2);
    // The list opens on its last slip: the invoiced one.
    QCOMPARE(w->DBGrid1->currentRecord(), 1);
    QCOMPARE(w->Head().ID, held);
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("Sei")).toString(), QStringLiteral("04/20"));
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("Inn")).toString(), inn);
    QCOMPARE(w->ProsMsg01->text(), QStringLiteral("売掛"));
    QCOMPARE(w->ProsMsg02->text(), billing);
    QVERIFY(!w->HeaderPanel1->isEnabled());
    QVERIFY(!w->eDelete->isEnabled());
    if (collected) {
        KeepPicture(w.get(), QStringLiteral("salesslip-invoiced"));
        w->PageControl1->setCurrentWidget(w->DetailPage);
        KeepPicture(w.get(), QStringLiteral("salesslip-collected"));
    }

    // The slip before it is in no invoice; the invoice window's zoom finds it.
    QVERIFY(!w->zoomToRecord(held + unbilled + 100));
    bool found = false;
    QVERIFY(QMetaObject::invokeMethod(w.get(), "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                      Q_ARG(qint64, unbilled)));
    QVERIFY(found);
    QCOMPARE(w->PageControl1->currentWidget(), w->ListPage);
    QCOMPARE(w->DBGrid1->currentRecord(), 0);
    QCOMPARE(w->Head().ID, unbilled);
    QCOMPARE(w->ProsMsg02->text(), QStringLiteral("未発行"));
    QVERIFY(w->HeaderPanel1->isEnabled());
    QVERIFY(w->eDelete->isEnabled());
    m_messages->answer(MsgAnswer::Yes);
    w->eDelete->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("伝票を削除します。よろしいですか？")});
    QCOMPARE(w->DBGrid1->recordCount(), 1);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toInt(), 1);
    QCOMPARE(w->Head().ID, held);
}

// コピー新規 stores the slip one year on with the next number; the 新規 after it starts from the
// defaults with no number.
void tst_SalesSlipWindow::copyThenNewStartsFromDefaults()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 0, 31, 1, 31, 0);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    const qint64 first = storeSlip(t.db(), c, QDate(2024, 2, 29), 0, 0, 7);
    QVERIFY(first > 0);
    connect(t);
    auto w = open();
    QCOMPARE(w->Head().ID, first);
    QVERIFY(!w->Action5->isVisible());
    w->Action5->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toInt(), 2);
    DbQuery q(t.db(), QStringLiteral("SELECT ID, SalesDate, SimeDate, SalesNo, GuestType, SumTotal FROM SaleMast WHERE ID <> ?"));
    q.bind(0, first);
    QVERIFY(q.first());
    QCOMPARE(q.date(1), QDate(2025, 2, 28));
    QCOMPARE(q.date(2), QDate(2025, 2, 28));
    QCOMPARE(q.int64(3), qint64(8));
    QCOMPARE(q.integer(4), 3);
    QCOMPARE(q.money(5), yen("2000"));
    QCOMPARE(storedLines(t.db(), q.int64(0)), QStringList{"1: 101/1 2 x 1000 = 2000 (0) 課税"});
    // The list goes on to the slip after the one copied.
    QCOMPARE(w->DBGrid1->currentRecord(), 1);
    QCOMPARE(w->Head().ID, q.int64(0));

    w->eAdd->trigger();
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(w->Head().SalesNo, qint64(0));
    QCOMPARE(w->DB_No->text(), QString());
    QCOMPARE(w->Head().SalesDate, QDate::currentDate());
    QCOMPARE(w->Head().GuestType, 0);
    QCOMPARE(w->Head().GuestAge, 1);
    QVERIFY(!w->Entry().hasLines());
    QCOMPARE(w->SalesGrid->cellText(1, 1), QString());
}

// "…" opens the customer register in pick mode: "売上伝票へ" hands its customer to the slip with
// that customer's terms; closing the register without it leaves the slip as it was.
void tst_SalesSlipWindow::customerFromTheRegister_data()
{
    QTest::addColumn<bool>("pick");
    QTest::newRow("売上伝票へ") << true;
    QTest::newRow("closed without picking") << false;
}

void tst_SalesSlipWindow::customerFromTheRegister()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, pick);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 first = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    const qint64 second = addCustomer(t.db(), QStringLiteral("B1"), QStringLiteral("食堂あおば"), 0, 31, 1, 31, 0);
    connect(t);
    WindowRegistry registry;
    RegisterMastersWindows(registry);
    m_services->registry = &registry;
    auto w = open();
    w->eAdd->trigger();
    QCOMPARE(w->Head().CustomerID, first);
    bool sawRegister = false;
    QTimer::singleShot(0, w.get(), [&] {
        auto *customers = qobject_cast<TfmCustomer *>(QApplication::activeModalWidget());
        if (!customers)
            return;
        sawRegister = customers->PickButton->isEnabled();
        customers->locateKey(second);
        if (pick)
            customers->PickButtonClick();
        else
            customers->reject();
    });
    w->plButton4->click();
    QVERIFY(sawRegister);
    QCOMPARE(w->Head().CustomerID, pick ? second : first);
    QCOMPARE(w->CustCode->text(), pick ? QStringLiteral("B1") : QStringLiteral("A1"));
    QCOMPARE(w->Keitai->currentText(), pick ? QStringLiteral("現金販売") : QStringLiteral("掛（締め請求）"));
    QCOMPARE(w->editState(), EditState::Insert);
    QCOMPARE(m_messages->texts(), QStringList());
}

// A customer registered while the window is open is taken by its code, with its name and terms;
// 更新 keeps the box on the slip's customer, not the first one of the register.
void tst_SalesSlipWindow::customerRegisteredSince()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    connect(t);
    auto w = open();
    w->eAdd->trigger();
    const qint64 later = addCustomer(t.db(), QStringLiteral("C9"), QStringLiteral("新規食堂"), 0, 31, 1, 31, 0);
    // The code typed into the box and the box left, whether or not the window has the focus.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(w->CustCode, &in);
    w->CustCode->setText(QStringLiteral("C9"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w->CustCode, &out);
    QCOMPARE(w->Head().CustomerID, later);
    QCOMPARE(w->CustCode->text(), QStringLiteral("C9"));
    QCOMPARE(w->DB_CustomerName->currentText(), QStringLiteral("新規食堂"));
    QCOMPARE(w->Keitai->currentText(), QStringLiteral("現金販売"));
    QCOMPARE(m_messages->texts(), QStringList());
    typeCell(w->SalesGrid, 1, SalesCol::GoodsNo, QStringLiteral("101"));
    typeCell(w->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("1"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT CustomerID FROM SaleMast")).toLongLong(), later);
    w->eRefresh->trigger();
    QCOMPARE(w->DB_CustomerName->currentText(), QStringLiteral("新規食堂"));
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_SalesSlipWindow::leavingAnEditedSlip_data()
{
    QTest::addColumn<QString>("how"); // "move", "page", "close"
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("storedSum"); // of the first slip afterwards
    QTest::addColumn<bool>("left");
    QTest::newRow("next slip, No discards") << "move" << int(MsgAnswer::No) << "2000" << true;
    QTest::newRow("next slip, Yes saves") << "move" << int(MsgAnswer::Yes) << "7000" << true;
    QTest::newRow("list page, No discards") << "page" << int(MsgAnswer::No) << "2000" << true;
    QTest::newRow("list page, Yes saves") << "page" << int(MsgAnswer::Yes) << "7000" << true;
    QTest::newRow("close, Yes saves") << "close" << int(MsgAnswer::Yes) << "7000" << true;
    QTest::newRow("close, Cancel stays") << "close" << int(MsgAnswer::Cancel) << "2000" << false;
}

void tst_SalesSlipWindow::leavingAnEditedSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(QString, storedSum);
    QFETCH(bool, left);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 0);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    const qint64 first = storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 0);
    storeSlip(t.db(), c, QDate(2024, 3, 6), 2, 0);
    connect(t);
    auto w = open();
    w->eFirst->trigger();
    QCOMPARE(w->Head().ID, first);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    typeCell(w->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("7"));
    QCOMPARE(w->editState(), EditState::Edit);
    m_messages->answer(MsgAnswer(answer));
    if (how == u"move") {
        w->eNext->trigger();
        QCOMPARE(w->DBGrid1->currentRecord(), 1);
    } else if (how == u"page") {
        w->PageControl1->setCurrentWidget(w->ListPage);
        QCOMPARE(w->PageControl1->currentWidget(), w->ListPage);
    } else {
        w->close();
        QCOMPARE(w->isVisible(), !left);
    }
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("編集中のデータを保存しますか？")});
    QCOMPARE(w->editState(), left ? EditState::Browse : EditState::Edit);
    DbQuery q(t.db(), QStringLiteral("SELECT SumTotal FROM SaleMast WHERE ID = ?"));
    q.bind(0, first);
    QVERIFY(q.first());
    QCOMPARE(q.money(0).toString(), storedSum);
}

// 1,5 typed over a line's quantity of 2 (its price just changed) and not finished: the save, the
// close answered はい and the move to another slip are refused with the reason, once; nothing is
// stored (never the old 2 in its place); corrected, the save stores it.
void tst_SalesSlipWindow::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, way);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 0);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 0);
    const qint64 second = storeSlip(t.db(), c, QDate(2024, 3, 6), 2, 0);
    connect(t);
    auto w = open();
    w->eFirst->trigger();
    w->eNext->trigger();
    QCOMPARE(w->Head().ID, second);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    typeCell(w->SalesGrid, 1, SalesCol::Price, QStringLiteral("1100")); // the slip is being edited
    const QString refusal = TypedRefusalMessage(QStringLiteral("数量"), QStringLiteral("1,5"),
                                                CharacterRefusalText(QStringLiteral(","), KeyFilters::Decimal), 1);
    SlipWindowChecks::RefusedCellStopsTheWork(*w, w->SalesGrid, *m_messages, t.db(), 1, SalesCol::Quantity,
                                              QStringLiteral("1,5"), refusal, QStringLiteral("1.5"), way);
    QCOMPARE(storedLines(t.db(), second).first(), QStringLiteral("1: 101/1 1.5 x 1100 = 1650 (1000) 課税"));
}

// A loaded "税込" slip with a line: changing to "税抜(伝票計)" asks; No keeps the tax-included price
// and the next change asks again; Yes prices the line from the register in the new mode.
void tst_SalesSlipWindow::repriceOnTaxModeChange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 0);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    QVERIFY(storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 0) > 0);
    connect(t);
    auto w = open();
    QCOMPARE(w->LastTaxMode(), 0);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    typeCell(w->SalesGrid, 1, SalesCol::Price, QStringLiteral("1100"));
    const QString toExcluded = QStringLiteral("消費税が税込みから税抜きに変更されました。単価の変更をしますか。");
    m_messages->answer(MsgAnswer::No);
    w->Zei->setCurrentIndex(1);
    Q_EMIT w->Zei->activated(1);
    QCOMPARE(m_messages->texts(), QStringList{toExcluded});
    QCOMPARE(w->SalesGrid->cellText(1, SalesCol::Price), QStringLiteral("1100"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Total), QStringLiteral("2420"));
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    w->Zei->setCurrentIndex(2);
    Q_EMIT w->Zei->activated(2);
    QCOMPARE(m_messages->texts(), QStringList{toExcluded});
    QCOMPARE(w->SalesGrid->cellText(1, SalesCol::Price), QStringLiteral("1000"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Tax), QStringLiteral("---"));
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Total), QStringLiteral("2000"));
    QCOMPARE(w->LastTaxMode(), 2);
    // Between the two tax-excluded modes nothing is asked.
    m_messages->clear();
    w->Zei->setCurrentIndex(1);
    Q_EMIT w->Zei->activated(1);
    QCOMPARE(m_messages->texts(), QStringList());
}

// A price whose amount money can't hold is refused and the line keeps its figures; figures that
// can't be worked out after a tax-mode change block the save until a recalculation works.
void tst_SalesSlipWindow::overflowIsNeverSaved()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 2);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    const qint64 id = storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 2);
    QVERIFY(id > 0);
    connect(t);
    auto w = open();
    w->PageControl1->setCurrentWidget(w->DetailPage);
    typeCell(w->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("10"));
    QCOMPARE(w->SalesGrid->cellText(1, SalesCol::Amount), QStringLiteral("10000"));
    m_messages->clear();
    typeCell(w->SalesGrid, 1, SalesCol::Price, QStringLiteral("99999999999999"));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("無効な数値が入力されました。")});
    QCOMPARE(w->SalesGrid->cellText(1, SalesCol::Price), QStringLiteral("1000"));
    QCOMPARE(w->SalesGrid->cellText(1, SalesCol::Amount), QStringLiteral("10000"));
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(storedLines(t.db(), id), QStringList{QStringLiteral("1: 101/1 10 x 1000 = 10000 (0) 課税")});

    // 9 x 99,999,999,999,999 fits; with the tax of the slip on top the total does not.
    typeCell(w->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("9"));
    typeCell(w->SalesGrid, 1, SalesCol::Price, QStringLiteral("99999999999999"));
    m_messages->clear();
    w->Zei->setCurrentIndex(1);
    Q_EMIT w->Zei->activated(1);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("無効な数値が入力されました。")});
    const QStringList before = DumpDatabase(t.db());
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("無効な数値が入力されました。数量と単価を直して再計算して下さい。")});
    QVERIFY(w->editState() != EditState::Browse);
    QCOMPARE(DumpDatabase(t.db()), before);
    // A price the figures hold, and the slip saves.
    typeCell(w->SalesGrid, 1, SalesCol::Price, QStringLiteral("1200"));
    m_messages->clear();
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(storedLines(t.db(), id).first(), QStringLiteral("1: 101/1 9 x 1200 = 10800 (1200) 課税"));
}

// The print action offers the slip reports (three for a slip taxed on the invoice); a stored index
// beyond the list chooses the first report, and the index chosen is kept.
void tst_SalesSlipWindow::printOffersTheSlipReports()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 2);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    QVERIFY(storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 2) > 0);
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    m_dm->ini().writeInteger(QStringLiteral("PRINT"), QStringLiteral("売上伝票"), 4);
    auto w = open();
    QStringList offered;
    int chosen = -2;
    QTimer::singleShot(0, &printDlg, [&] {
        for (int i = 0; i < printDlg.ComboBox2->count(); ++i)
            offered << printDlg.ComboBox2->itemText(i);
        chosen = printDlg.ComboBox2->currentIndex();
        printDlg.ComboBox2->setCurrentIndex(2);
        printDlg.reject();
    });
    w->ePrint->trigger();
    QCOMPARE(offered, (QStringList{"普通紙Ａ４（売上伝票一覧表）", "白紙Ｂ５[２面]（ご注文伝票・ご注文伝票[控]）",
                                   "白紙Ａ４[２面]（納品書・納品書[控]）"}));
    QCOMPARE(chosen, 0);
    QCOMPARE(m_dm->ini().readInteger(QStringLiteral("PRINT"), QStringLiteral("売上伝票"), -1), 2);
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(!w->PrintScope().periodStart.isValid()); // [Whole] oBetween 0: every slip
}

// While another operation holds the busy flag, the actions do nothing; 登録 says why nothing was
// saved.
void tst_SalesSlipWindow::busyFlagKeepsActionsOut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    const qint64 id = storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 1);
    connect(t);
    auto w = open();
    QCOMPARE(w->Head().ID, id);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    typeCell(w->SalesGrid, 1, 5, QStringLiteral("5"));
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(w->SalesGrid2->cellText(1, SalesTotalCol::Sum), QStringLiteral("5000"));

    m_dm->flags.DatabaseOpening = true;
    m_messages->answer(MsgAnswer::Yes);
    for (QAction *a : {w->ePost, w->eAdd, w->eDelete, w->eCalc, w->ePrint, w->eRefresh, w->eCancel})
        a->trigger();
    w->DB_Shouhin->setCurrentRow(0);
    w->PutGoodsInRow();
    w->N6Click();
    QCOMPARE(m_messages->texts(), QStringList{QString::fromUtf16(DbTransaction::SavedNothingWhileRead)});
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(w->SalesGrid->cellText(1, 5), QStringLiteral("5"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT SumTotal FROM SaleMast")).toLongLong(), yen("2000").raw());
    QVERIFY(m_dm->flags.DatabaseOpening);

    m_dm->flags.DatabaseOpening = false;
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QVERIFY(!m_dm->flags.DatabaseOpening);
    QCOMPARE(t->scalar(QStringLiteral("SELECT SumTotal FROM SaleMast")).toLongLong(), yen("5000").raw());
}

// A user who may only read sees the slips ("参照"): no writing action, the header and the grid take
// nothing, and whatever the user does leaves the slip as stored.
void tst_SalesSlipWindow::referenceModeWithoutWriteRight()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 c = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), 2, 20, 1, 10, 1);
    addGoods(t.db(), 101, QStringLiteral("定食"), "1000", Standard);
    const qint64 id = storeSlip(t.db(), c, QDate(2024, 3, 5), 2, 1);
    const ReadOnlyUser reader(t);
    if (!reader.why().isEmpty())
        QSKIP(qPrintable(reader.why()));
    connect(t, reader.user(), reader.password());
    {
        auto w = open();
        QCOMPARE(w->Head().ID, id);
        QVERIFY(w->referenceOnly());
        for (QAction *a : {w->eAdd, w->ePost, w->eCancel, w->eDelete, w->eCalc})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(w->ePrint->isEnabled());
        QVERIFY(!w->HeaderPanel1->isEnabled());
        QVERIFY(w->SalesGrid->isReadOnly());
        QVERIFY(!w->SalesGrid->editCell(1, SalesCol::Quantity));
        // Nothing the user does starts an edit.
        Q_EMIT w->Keitai->activated(0);
        w->N7Click();
        w->DB_Shouhin->setCurrentRow(0);
        w->PutGoodsInRow();
        w->RecalcSlip();
        QCOMPARE(w->editState(), EditState::Browse);
        QCOMPARE(w->Keitai->currentIndex(), 2);
        QCOMPARE(w->SalesGrid->cellText(1, SalesCol::Quantity), QStringLiteral("2"));
        QCOMPARE(m_messages->texts(), QStringList());
        w->close();
    }
    m_dm->disconnect();
}

QTEST_MAIN(tst_SalesSlipWindow)
#include "tst_salesslipwindow.moc"
