// The trend, collection schedule, notes and purchase tax screens as a user meets them, offscreen
// on SQLite and PostgreSQL: open, the year list, the keys and their figures, the boxes and zoom of
// the schedule, the first period of the notes from the settings, the tax summary with a failing
// build, and each report through the print dialog's registry.
#include "ClosingFixture.h"
#include "KeepPicture.h"
#include "RecordingStatus.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "../print/PageItems.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "reports/ui/NotesWindows.h"
#include "reports/ui/Registrations.h"
#include "reports/ui/SaleRecoScheWindow.h"
#include "reports/ui/SireTaxWindow.h"
#include "reports/ui/TrendWindows.h"
#include "sales/IssuedInvoices.h"
#include "sales/ui/Registrations.h"
#include "sales/ui/SaleClaimWriWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

// Each test builds its own TestDatabase, fills it with plain SQL, hands it to connect() and then
// gets its window from open(), so the rows are stored before the window first reads them. init()
// sets up a new session, registry, print dialog and MDI area for each run, and cleanup() takes
// them down again. Results are read from three places: the cells of the window's grid, the text
// items on a canvas drawn by the print dialog's report registry, and the texts caught by the
// scripted messages. The registry and the services share open(), so a window opened from another
// window lands in the same area and in m_open.
class tst_TrendWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: every test slot runs once for each engine row, and picks up its engine with
    // QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void salesTrend();
    void purchaseTrend();
    void collectionSchedule();
    void notes();
    void purchaseTax();

private:
    // Hides QObject::connect inside this class; a signal connection written here would have to
    // name QObject:: explicitly.
    void connect(TestDatabase &t);
    QWidget *open(const QString &windowClass);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
    std::unique_ptr<TfmPrevBox> m_preview;
    std::unique_ptr<TfmPrintDlg> m_printDlg;
    // Keyed by window class. The QPointer turns null by itself once a closed subwindow has been
    // deleted, so an entry may stay in the hash without dangling.
    QHash<QString, QPointer<QMdiSubWindow>> m_open;
};

namespace {

// Binds the values by position, counted from 0 in the order of the question marks. With RETURNING
// in the statement the result is the first column of the returned row, or 0 when no row comes
// back; first() runs the statement in that branch, so exec() must not be called as well. The
// search for RETURNING is case-sensitive.
qint64 insert(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    if (sql.contains(QStringLiteral("RETURNING")))
        return q.first() ? q.int64(0) : 0;
    q.exec();
    return 0;
}

// Goes through Currency, so test amounts are bound in the form DbValue gives money and not as a
// bare double.
QVariant yen(double v)
{
    return DbValue::param(Currency::fromDouble(v));
}

QVariant day(int y, int m, int d)
{
    return DbValue::param(QDate(y, m, d));
}

// Gathers the text items of all pages in page order. Callers use contains() on the list, which
// compares whole items and not parts of them, so an expected figure must include its padding.
QStringList texts(const TPrevX &canvas)
{
    QStringList all;
    for (int p = 0; p < canvas.PageCount(); ++p)
        all += PageTexts(canvas.Page(p));
    return all;
}

} // namespace

// Runs before every test and engine row. The order follows the references: the services take the
// session, the print dialog takes the session's ini and the preview box, and the services then get
// plain pointers to the registry and the dialog, which stay owned here.
void tst_TrendWindows::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterReportsWindows(*m_registry);
    RegisterSalesWindows(*m_registry);
    m_services->registry = m_registry.get();
    // A window that asks the services for another window ends up in open(). That is how the zoom
    // in collectionSchedule() leaves its target in m_open.
    m_services->showChild = [this](const QString &windowClass) { return open(windowClass); };
    m_preview = std::make_unique<TfmPrevBox>();
    m_printDlg = std::make_unique<TfmPrintDlg>(m_dm->ini(), *m_preview);
    m_services->printDlg = m_printDlg.get();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1100, 700);
    m_area->show();
}

// The area goes first, because its child windows were created with a reference to the services.
// The dialog goes before the preview box and ini it refers to, and the services before the
// registry they point to. By the time m_open is cleared its pointers are already null.
void tst_TrendWindows::cleanup()
{
    m_area.reset();
    m_printDlg.reset();
    m_preview.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
    m_open.clear();
}

// The session is pointed at the test database before it connects, and reloads once the connection
// stands. Call it after the test's settings and master rows are inserted and before open().
void tst_TrendWindows::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    m_dm->reload();
}

// Gives the inner widget of the window, reusing one that is still on screen, or null when the
// registry creates none for the class. The result is a plain QWidget, so callers cast it and check
// the cast before use.
QWidget *tst_TrendWindows::open(const QString &windowClass)
{
    QPointer<QMdiSubWindow> &sub = m_open[windowClass];
    // Closing hides a subwindow at once, but WA_DeleteOnClose deletes it only when the event loop
    // gets to it. A hidden entry therefore counts as closed; without that test a window about to
    // be deleted could be shown again.
    if (!sub || sub->isHidden()) {
        QWidget *window = m_registry->createChild(windowClass, *m_services, nullptr);
        if (!window)
            return nullptr;
        sub = m_area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Needed in both cases: a newly added subwindow is not shown by itself, and a reused one may
    // lie behind others.
    sub->show();
    m_area->setActiveSubWindow(sub);
    return sub->widget();
}

// Fiscal start April, today 2024-02-10: "2023年度" chosen, April to March; customer A's 3,000 in
// April and 1,000 in March; by goods only the chosen customer's; the report from the grid.
void tst_TrendWindows::salesTrend()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    // Written before connect() and open(), so session and window both start with April already
    // stored.
    insert(db, QStringLiteral("UPDATE FoundInfo SET StartMonth = 4"));
    const qint64 a = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店') RETURNING ID"));
    const qint64 b = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('B', 'B食堂') RETURNING ID"));
    const qint64 g1 = insert(db, QStringLiteral("INSERT INTO CostMast (CostName) VALUES ('G1') RETURNING CostNo"));
    const qint64 g2 = insert(db, QStringLiteral("INSERT INTO CostMast (CostName) VALUES ('G2') RETURNING CostNo"));
    int number = 0;
    // Stores one slip with a single line. The counter is captured by reference and raised first,
    // so the slips are numbered 1, 2, 3; the subtotal is quantity times price, such as 3 x 1000 =
    // 3000.
    const auto sale = [&](qint64 customer, const QVariant &date, qint64 goods, double n, double price) {
        const qint64 id = insert(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID) VALUES (?, ?, ?) RETURNING ID"),
                                 {++number, date, customer});
        insert(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) VALUES (?, 1, ?, ?, ?, ?)"),
               {id, goods, n, yen(price), yen(n * price)});
    };
    sale(a, day(2023, 4, 10), g1, 3, 1000);
    // The last day of the fiscal year, so the period has to include its end date: 2 x 500 = 1000
    // belongs in the March column.
    sale(a, day(2024, 3, 31), g2, 2, 500);
    sale(b, day(2023, 5, 1), g2, 1, 700);
    connect(t);

    auto *w = qobject_cast<TrendWindow *>(open(QStringLiteral("TfmSalesSuii")));
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("fmSalesSuii"));
    QCOMPARE(w->windowTitle(), QStringLiteral("売上推移表"));
    // The window was built with its own clock, so the replaced date takes effect through a second
    // FillYears(). February 2024 lies before the April start and so still belongs to fiscal 2023.
    w->today = [] { return QDate(2024, 2, 10); };
    w->FillYears();
    QCOMPARE(w->Nendo->count(), 6);
    QCOMPARE(w->Nendo->currentText(), QStringLiteral("2023年度"));
    QCOMPARE(w->StartDate->date(), QDate(2023, 4, 1));
    QCOMPARE(w->EndDate->date(), QDate(2024, 3, 31));
    QVERIFY(!w->StartDate->isEnabled());
    m_registry->applyPreset(QStringLiteral("TfmSalesSuii"), w, 0);
    QVERIFY(!w->DBLookupComboBox1->isEnabled());
    QCOMPARE(w->TrendGrid->objectName(), QStringLiteral("SaleSuiiGrid"));
    QCOMPARE(w->TrendGrid->columnSpec(1).title, QStringLiteral("得意先"));
    // Month columns begin at 2 with the first fiscal month: April is 2, May is 3, and March,
    // eleven months after April, is 2 + 11 = 13.
    QCOMPARE(w->TrendGrid->columnSpec(2).title, QStringLiteral("4月"));
    QCOMPARE(w->TrendGrid->columnSpec(13).title, QStringLiteral("3月"));
    // Data starts at row 1 of this grid, so two customers make a count of 3.
    QCOMPARE(w->TrendGrid->rowCount(), 3);
    QCOMPARE(w->TrendGrid->cellText(1, 1), QStringLiteral("A商店"));
    QCOMPARE(w->TrendGrid->cellText(1, 2), QStringLiteral("3000"));
    // A month without sales shows an empty cell, not a zero.
    QCOMPARE(w->TrendGrid->cellText(1, 3), QString());
    QCOMPARE(w->TrendGrid->cellText(1, 13), QStringLiteral("1000"));
    QCOMPARE(w->TrendGrid->cellText(2, 3), QStringLiteral("700"));
    KeepPicture(m_area.get(), QStringLiteral("sales-trend"));

    TPrevX canvas;
    // The report is looked up by its full name, including the key in brackets, and drawn straight
    // onto the canvas without showing the dialog.
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（売上推移表[得意先別]）"), canvas, m_printDlg->Settings()));
    KeepReport(canvas, QStringLiteral("sales-trend-window"));
    QCOMPARE(canvas.PageCount(), 1);
    QVERIFY(texts(canvas).contains(QStringLiteral("得意先別売上推移表")));
    // The padding is part of the text item: five spaces and five characters make the ten-character
    // column.
    QVERIFY(texts(canvas).contains(QStringLiteral("     3,000")));

    // By goods with customer B chosen: only B's sales; quantity as the measure.
    m_registry->applyPreset(QStringLiteral("TfmSalesSuii"), w, 1);
    QVERIFY(w->DBLookupComboBox1->isEnabled());
    const int bIndex = w->DBLookupComboBox1->findData(b);
    w->DBLookupComboBox1->setCurrentIndex(bIndex);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user.
    // The test emits it itself so that the window reacts as it would to that choice; the same
    // holds for the other combo boxes below.
    Q_EMIT w->DBLookupComboBox1->activated(bIndex);
    w->ComboBox2->setCurrentIndex(1);
    Q_EMIT w->ComboBox2->activated(1);
    QCOMPARE(w->TrendGrid->columnSpec(1).title, QStringLiteral("商品名"));
    QCOMPARE(w->rows().size(), size_t(1));
    // Customer B bought one G2 in May, so April is empty and May shows the quantity 1; had the
    // measure stayed on amount, it would show 700.
    QCOMPARE(w->TrendGrid->rowTexts(1).mid(1, 3), (QStringList{QStringLiteral("G2"), QString(), QStringLiteral("1")}));

    // Another year from the list: empty; printing still draws its one page.
    w->Nendo->setCurrentIndex(0);
    Q_EMIT w->Nendo->activated(0);
    QCOMPARE(w->StartDate->date(), QDate(2019, 4, 1));
    QCOMPARE(w->rows().size(), size_t(0));
    TPrevX empty;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（売上推移表[商品別]）"), empty, m_printDlg->Settings()));
    QCOMPARE(empty.PageCount(), 1);
    // With no rows the page total is expected to be 0, although page 1 itself is drawn.
    QVERIFY(texts(empty).contains(QStringLiteral("Page:  1/  0")));
    QVERIFY(m_messages->texts().isEmpty());
}

// The menu's "材料別" leaves the supplier filter as it was (off on a new window); choosing the key
// in the list turns it on. Received slips only.
void tst_TrendWindows::purchaseTrend()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const qint64 s = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('B', 'B商事') RETURNING ID"));
    const qint64 food = insert(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName) VALUES ('玉ねぎ') RETURNING ID"));
    const QDate today = QDate::currentDate();
    // The window keeps the real clock here, so the slips are dated from the real day too: with a
    // start month of 1 this is 1 January of the current year, which falls in the first month
    // column.
    const QDate first = FiscalYearStart(1, today);
    int number = 0;
    // Two slips alike except for number and Card. Each is worth 4 x 250 = 1000, so a held slip
    // counted by mistake would turn the expected 1000 into 2000.
    for (const char *card : {"入荷", "保留"}) {
        const qint64 id = insert(db, QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SiireDate) VALUES (?, ?, ?, ?) RETURNING ID"),
                                 {++number, QString::fromUtf8(card), s, DbValue::param(first)});
        insert(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal) VALUES (?, 1, ?, 4, ?, ?)"),
               {id, food, yen(250), yen(1000)});
    }
    connect(t);
    auto *w = qobject_cast<TrendWindow *>(open(QStringLiteral("TfmSiireSuii")));
    QVERIFY(w);
    QCOMPARE(w->ComboBox2->itemText(0), QStringLiteral("金額"));
    m_registry->applyPreset(QStringLiteral("TfmSiireSuii"), w, 1);
    QCOMPARE(w->ComboBox1->currentIndex(), 1);
    QVERIFY(!w->DBLookupComboBox1->isEnabled());
    QCOMPARE(w->TrendGrid->objectName(), QStringLiteral("SireSuiiGrid"));
    QCOMPARE(w->TrendGrid->rowTexts(1).mid(1, 2), (QStringList{QStringLiteral("玉ねぎ"), QStringLiteral("1000")}));
    // The index is already 1 from the preset. Emitting activated() alone stands for the user
    // picking that entry, and this is what enables the supplier box.
    Q_EMIT w->ComboBox1->activated(1);
    QVERIFY(w->DBLookupComboBox1->isEnabled());
    w->ComboBox1->setCurrentIndex(0);
    Q_EMIT w->ComboBox1->activated(0);
    QVERIFY(!w->DBLookupComboBox1->isEnabled());
    QCOMPARE(w->TrendGrid->rowTexts(1).mid(1, 2), (QStringList{QStringLiteral("B商事"), QStringLiteral("1000")}));
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（仕入推移表[仕入先別]）"), canvas, m_printDlg->Settings()));
    // Its own page counter, 52 above the period line and 2490 to its right.
    const PageItem *page = FindText(canvas.Page(0), QStringLiteral("Page: 1/ 1"));
    QVERIFY(page);
    // Keeps the first item that starts with the period label; the null test in the condition stops
    // later matches from replacing it.
    const PageItem *periodLine = nullptr;
    for (const PageItem &item : canvas.Page(0).items)
        if (item.kind == PageItemKind::Text && item.text.startsWith(QStringLiteral("期間：")) && !periodLine)
            periodLine = &item;
    QVERIFY(periodLine);
    QVERIFY(periodLine->text.endsWith(QStringLiteral("　＜集計：金額＞")));
    // Vertical positions grow downwards, so 104 - 156 = -52 puts the page counter above the period
    // line. Comparing the difference leaves the check independent of where the block as a whole is
    // placed.
    QCOMPARE(page->from - periodLine->from, QPoint(2490, 104 - 156));
    QVERIFY(texts(canvas).contains(QStringLiteral("仕入先別仕入推移表")));
}

// Uncollected invoices by default, the collected ones with the box; one customer; the zoom opens
// the issued-invoices window on all customers at that invoice; the print names the selection.
void tst_TrendWindows::collectionSchedule()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("丸一商店"));
    const qint64 b = f.partner(QStringLiteral("海山食堂"));
    // The collected closing, hidden until the box is ticked. The other two stay uncollected, which
    // gives two rows at first and three later.
    f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31), 0, 0, true);
    const qint64 wanted = f.closing(b, QDate(2024, 10, 31), QDate(2024, 11, 30), 0, 5000);
    f.closing(a, QDate(2024, 10, 31), QDate(2024, 12, 10));
    connect(t);
    auto *s = qobject_cast<TfmSaleRecoSche *>(open(QStringLiteral("TfmSaleRecoSche")));
    QVERIFY(s);
    QCOMPARE(s->objectName(), QStringLiteral("fmSaleRecoSche"));
    QCOMPARE(s->windowTitle(), QStringLiteral("回収予定表"));
    // Unlike the trend grid, this one counts data rows only, starting at row 0.
    QCOMPARE(s->DBGridEx1->rowCount(), 2);
    QCOMPARE(s->DBGridEx1->item(0, 2)->text(), QStringLiteral("海山食堂"));
    QCOMPARE(s->DBGridEx1->item(0, 6)->text(), QStringLiteral("5,000"));
    // click() toggles the box and emits its signals as a mouse click would, so no signal has to be
    // emitted by hand here.
    s->CheckBox2->click();
    QCOMPARE(s->DBGridEx1->rowCount(), 3);
    // The collected closing of 2024-09-30 now stands in row 0, where the row of 海山食堂 was before
    // the click.
    QCOMPARE(s->DBGridEx1->item(0, 8)->text(), QStringLiteral("済"));
    KeepPicture(m_area.get(), QStringLiteral("collection-schedule"));
    // The step actions follow the current row: on the last row there is no next one, on the first
    // no previous one.
    s->eLast->trigger();
    QVERIFY(!s->eNext->isEnabled());
    s->eFirst->trigger();
    QVERIFY(!s->ePrior->isEnabled());

    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（回収予定表）"), canvas, m_printDlg->Settings()));
    KeepReport(canvas, QStringLiteral("collection-schedule-window"));
    QVERIFY(texts(canvas).contains(QStringLiteral("<回収済み含む>全得意先")));

    const int bIndex = s->DBLookupComboBox1->findData(b);
    s->DBLookupComboBox1->setCurrentIndex(bIndex);
    Q_EMIT s->DBLookupComboBox1->activated(bIndex);
    // Picking a customer clears the box for all customers, while the box for collected invoices
    // stays ticked. The heading printed below therefore names both choices.
    QVERIFY(!s->CheckBox1->isChecked());
    QCOMPARE(s->DBGridEx1->rowCount(), 1);
    TPrevX one;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（回収予定表）"), one, m_printDlg->Settings()));
    QVERIFY(texts(one).contains(QStringLiteral("<回収済み含む>指定得意先")));

    // The list holds one row at this point, so the zoom starts from the closing whose ID was kept
    // in wanted.
    s->eZoomExecute();
    auto *w = qobject_cast<TfmSaleClaimWri *>(m_open.value(QStringLiteral("TfmSaleClaimWri"))->widget());
    QVERIFY(w);
    QVERIFY(w->CheckBox1->isChecked());
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
    QCOMPARE(w->currentId(), wanted);
    QVERIFY(m_messages->texts().isEmpty());
    // The windows let go of their queries before the test database goes.
    m_area->closeAllSubWindows();
    // The closed windows are only marked for deletion, and no event loop runs inside the test.
    // Sending the deferred deletes now destroys them while the local TestDatabase still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first period from "ViewDate" (0: today only), the total under the list, the payable twin
// with its own colours and report.
void tst_TrendWindows::notes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const QDate today = QDate::currentDate();
    const qint64 c = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('1', '甲') RETURNING ID"));
    // The slip is dated 30 days back, outside the period shown, while the notes carry today and
    // tomorrow. A row can thus appear only if the period is matched against the note's own date.
    const qint64 slip = insert(db, QStringLiteral("INSERT INTO MInnMast (CardNo, MInnDate, CustomerID) VALUES (1, ?, ?) RETURNING ID"),
                               {DbValue::param(today.addDays(-30)), c});
    insert(db, QStringLiteral("INSERT INTO MInnDetl (ID, ItemNo, HowtoNo, Money, TegataNo, TegataDate) VALUES (?, 1, 401, ?, 'T1', ?)"),
           {slip, yen(1234000), DbValue::param(today)});
    insert(db, QStringLiteral("INSERT INTO MInnDetl (ID, ItemNo, HowtoNo, Money, TegataNo, TegataDate) VALUES (?, 2, 402, ?, 'T2', ?)"),
           {slip, yen(567), DbValue::param(today.addDays(1))});
    connect(t);
    // Must be stored before open(), since the window takes its first period from it while being
    // set up.
    m_dm->ini().writeInteger(QStringLiteral("SaleAcceRece"), QStringLiteral("ViewDate"), 0);
    auto *w = qobject_cast<NotesWindow *>(open(QStringLiteral("TfmSaleAcceRece")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("受取手形一覧表"));
    QCOMPARE(w->period(), (DateRange{today, today}));
    QCOMPARE(w->rows().size(), size_t(1));
    QVERIFY(w->DBLookupComboBox1->isEnabled());
    // Moving the end to tomorrow lets in the second note, and the total becomes 1,234,000 + 567 =
    // 1,234,567.
    w->EndDate->setDate(today.addDays(1));
    w->eRefresh->trigger();
    QCOMPARE(w->rows().size(), size_t(2));
    QCOMPARE(w->MOStringGrid2->cellText(0, 5), QStringLiteral("合計"));
    // The cell holds the bare number and the thousands separators come from the column's mask, so
    // the two are checked apart.
    QCOMPARE(w->MOStringGrid2->cellText(0, 6), QStringLiteral("1234567"));
    QCOMPARE(w->MOStringGrid2->columnSpec(6).mask, QStringLiteral("#,##0"));
    KeepPicture(m_area.get(), QStringLiteral("notes-received"));
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（受取手形一覧表）"), canvas, m_printDlg->Settings()));
    KeepReport(canvas, QStringLiteral("notes-received-window"));
    QVERIFY(texts(canvas).contains(QStringLiteral("受取手形一覧表")));
    QVERIFY(texts(canvas).contains(QStringLiteral("  1,234,000")));

    // A chosen customer with no notes: an empty list, and the print refuses.
    const qint64 other = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('2', '乙') RETURNING ID"));
    // This customer was added after the window had opened, so the choice list is handed over
    // directly; index 1 is then 乙.
    w->setParties({{c, QStringLiteral("甲")}, {other, QStringLiteral("乙")}});
    w->DBLookupComboBox1->setCurrentIndex(1);
    Q_EMIT w->DBLookupComboBox1->activated(1);
    QCOMPARE(w->rows().size(), size_t(0));
    w->ePrint->trigger();
    // Comparing the whole list also proves that nothing earlier in this test raised a message.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("印刷するデータはありません。")});

    // The same NotesWindow class serves both sides; the registry name decides which one is built,
    // and under its own key it opens beside the first.
    auto *p = qobject_cast<NotesWindow *>(open(QStringLiteral("TfmSireAcceRece")));
    QVERIFY(p);
    QCOMPARE(p->windowTitle(), QStringLiteral("支払手形一覧表"));
    QCOMPARE(p->DBGridEx1->columnSpec(2).title, QStringLiteral("支払日"));
    QCOMPARE(p->CheckBox1->text(), QStringLiteral("全仕入先"));
}

// October: B's received slip and C's statement tax; the totals row; the status line; a failing
// build after a good one leaves an empty grid and claims no period.
void tst_TrendWindows::purchaseTax()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const qint64 b = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('B', 'B商事') RETURNING ID"));
    const qint64 c = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('C', 'C水産') RETURNING ID"));
    // The tax of this slip is on the slip itself: 4200 + 380 = 4580.
    insert(db, QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SimeDate, JunTotal, Tax, Total) VALUES (1, '入荷', ?, ?, ?, ?, ?)"),
           {b, day(2024, 10, 31), yen(4200), yen(380), yen(4580)});
    insert(db, QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SimeDate, JunTotal, Tax, Total) VALUES (2, '入荷', ?, ?, ?, 0, ?)"),
           {c, day(2024, 10, 31), yen(2000), yen(2000)});
    const qint64 st = insert(db, QStringLiteral("INSERT INTO BuysClMat (SupplierID, SimeDate, SihaDate) VALUES (?, ?, ?) RETURNING ID"),
                             {c, day(2024, 10, 31), day(2024, 11, 30)});
    // C's slip carries no tax; its 180 comes from this statement line, so the summary must show
    // 2000 + 180 = 2180.
    insert(db, QStringLiteral("INSERT INTO BuysClDel (ID, Date, Card, CardID, ItemNo, SubTotal) VALUES (?, ?, '2', 0, 9201, ?)"),
           {st, day(2024, 10, 31), yen(180)});
    connect(t);
    // Created before the window opens, so that the status texts the window sets are recorded in
    // its panels.
    RecordingStatus status;
    auto *w = qobject_cast<TfmSireTax *>(open(QStringLiteral("TfmSireTax")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("仕入消費税締日集計表"));
    QVERIFY(!w->ePrint->isVisible());
    w->setPeriod({QDate(2024, 10, 1), QDate(2024, 10, 31)});
    w->eRefresh->trigger();
    QCOMPARE(w->SireTaxGrid->rowTexts(1).mid(1), (QStringList{QStringLiteral("B商事"), QStringLiteral("4200"),
                                                              QStringLiteral("380"), QStringLiteral("4580")}));
    QCOMPARE(w->SireTaxGrid->rowTexts(2).mid(1), (QStringList{QStringLiteral("C水産"), QStringLiteral("2000"),
                                                              QStringLiteral("180"), QStringLiteral("2180")}));
    // Sums of the two suppliers: 4200 + 2000 = 6200, 380 + 180 = 560 and 4580 + 2180 = 6760.
    QCOMPARE(w->SireTaxGrid1->rowTexts(0).mid(2), (QStringList{QStringLiteral("6200"), QStringLiteral("560"),
                                                               QStringLiteral("6760")}));
    QCOMPARE(status.panels.value(0), QStringLiteral("2024/10/01～2024/10/31の締日集計を表示しています。"));
    KeepPicture(m_area.get(), QStringLiteral("purchase-tax"));

    // Takes away the table that holds the statement lines, which makes the next build fail on both
    // engines after October was shown correctly.
    db.exec(QStringLiteral("DROP TABLE BuysClDel"));
    w->setPeriod({QDate(2024, 11, 1), QDate(2024, 11, 30)});
    w->eRefresh->trigger();
    // One message for the failure, not one for each query or grid. The checks after it make sure
    // that October's figures and status text do not remain under the November period.
    QCOMPARE(m_messages->texts().size(), 1);
    QCOMPARE(w->rows().size(), size_t(0));
    QCOMPARE(w->SireTaxGrid->cellText(1, 1), QString());
    QCOMPARE(w->SireTaxGrid1->cellText(0, 4), QString());
    QCOMPARE(status.panels.value(0), QString());
}

// Supplies main() with an application object for the widgets. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_TrendWindows)
#include "tst_trendwindows.moc"
