// The customer and supplier ledger windows as a user meets them, child windows in a child area,
// offscreen with the message script, on SQLite and PostgreSQL: the balance tab, the cash option,
// the ledger tab, the reports through the print dialog's registry and the zoom into the slips.
#include "LedgerBooks.h"
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "../print/PageItems.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "print/PagePlayback.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "reports/ui/PartnerLedgerWindow.h"
#include "reports/ui/Registrations.h"
#include "sales/ui/Registrations.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>

// Opens the ledger windows in an MDI area against a filled test database and checks their grids,
// reports and zooms. init() builds the services, registry, print dialog and area, and both the
// tests and the windows' own requests to show a child end in open(). A test fills its database
// with books(), connects the data module to it and only then calls openLedger(), which sets
// October 2024 and refreshes. Open windows are tracked by class name in m_open, which the close
// callback and the checks read.
class tst_LedgerWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each test function once per global row, with init() and cleanup() around each
    // run, so no window or message is carried from one engine to the next.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void customerLedger();
    void supplierBalancesAndReport();

private:
    // Hides QObject::connect inside this class; a signal connection made here has to be written
    // with the QObject:: prefix.
    void connect(TestDatabase &t);
    QWidget *open(const QString &windowClass);
    PartnerLedgerWindow *openLedger(const QString &windowClass);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    // Services keeps plain pointers to this registry and to m_printDlg, so it does not own them;
    // cleanup() sets the order in which they go.
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
    std::unique_ptr<TfmPrevBox> m_preview;
    std::unique_ptr<TfmPrintDlg> m_printDlg;
    // The guarded pointers turn null when a closed window is deleted, so a stale entry reads as no
    // window.
    QHash<QString, QPointer<QMdiSubWindow>> m_open;
};

namespace {

const QDate Oct1(2024, 10, 1);
const QDate Oct5(2024, 10, 5);
const QDate Oct31(2024, 10, 31);

// Partner A of 10,000 with credit slip 123 (4,580 with its slip tax), cash slip 124 (1,080) and a
// payment of 5,000; suppliers also an ordered slip of 3,000.
qint64 books(LedgerBooks &b)
{
    const qint64 a = b.partner(QStringLiteral("A01"), QStringLiteral("さくら亭"), 10000);
    // B02 has no opening balance, slips or payments, so the sums over all partners equal the
    // figures of A01.
    b.partner(QStringLiteral("B02"), QStringLiteral("みどり食堂"), 0);
    const qint64 item = b.item(QStringLiteral("定食"));
    // The slip total is its goods and tax lines together: 4 * 1,050 = 4,200 and 380 make 4,580.
    // With the payment below, A01 ends at 10,000 + 4,580 - 5,000 = 9,580.
    const qint64 s123 = b.slip(a, Oct5, 123, 2, 4580);
    b.line(s123, 1, item, 4, 1050, 4200);
    b.taxLine(s123, 9111, 380);
    const qint64 s124 = b.slip(a, Oct5, 124, 0, 1080);
    b.line(s124, 1, item, 1, 1080, 1080);
    b.payment(a, QDate(2024, 10, 20), 7, {{102, 3000}, {201, 2000}});
    // The order lies inside the period and is not cash, so only its state 発注 can keep it out of
    // the balance; counted, it would make 12,580 of the 9,580.
    if (b.suppliers())
        b.slip(a, Oct5, 126, 2, 3000, QStringLiteral("発注"));
    return a;
}

} // namespace

void tst_LedgerWindow::init()
{
    // Each object is made before those that are built from it: the data module before Services and
    // the print dialog, the preview before the print dialog.
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterReportsWindows(*m_registry);
    RegisterSalesWindows(*m_registry);
    m_services->registry = m_registry.get();
    m_services->showChild = [this](const QString &windowClass) { return open(windowClass); };
    // Asks the window to close, then reports whether it did. A closed window is only deleted
    // later, so it can still be there but hidden, which counts as closed; a window that refuses
    // stays visible and gives false. A class that was never opened gives true.
    m_services->closeChild = [this](const QString &windowClass) {
        if (QMdiSubWindow *sub = m_open.value(windowClass))
            sub->close();
        return !m_open.value(windowClass) || m_open.value(windowClass)->isHidden();
    };
    m_preview = std::make_unique<TfmPrevBox>();
    m_printDlg = std::make_unique<TfmPrintDlg>(m_dm->ini(), *m_preview);
    m_services->printDlg = m_printDlg.get();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1100, 700);
    m_area->show();
}

void tst_LedgerWindow::cleanup()
{
    // The area goes first and deletes its child windows while the print dialog, services and
    // registry they work with still exist. After that each object goes before the ones it was
    // built from, so this order must be kept when a member is added.
    m_area.reset();
    m_printDlg.reset();
    m_preview.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
    m_open.clear();
}

void tst_LedgerWindow::connect(TestDatabase &t)
{
    // The data module must point at the test's database before it connects, and reload() needs the
    // open connection.
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    m_dm->reload();
}

QWidget *tst_LedgerWindow::open(const QString &windowClass)
{
    // A reference into the hash, so the assignment below also records the new window. The first
    // request for a class leaves a null entry, which stays null if no window can be made.
    QPointer<QMdiSubWindow> &sub = m_open[windowClass];
    // A closed window may still wait for its deletion. It is hidden by then and must not be shown
    // again, so a new one takes its place; a window that is still open is reused.
    if (!sub || sub->isHidden()) {
        QWidget *window = m_registry->createChild(windowClass, *m_services, nullptr);
        if (!window)
            return nullptr;
        sub = m_area->addSubWindow(window);
        // Makes close() lead to deletion; without it a closed window would live on in the area,
        // hidden.
        sub->setAttribute(Qt::WA_DeleteOnClose);
    }
    sub->show();
    m_area->setActiveSubWindow(sub);
    return sub->widget();
}

PartnerLedgerWindow *tst_LedgerWindow::openLedger(const QString &windowClass)
{
    // qobject_cast passes null through, so one check covers both a window that could not be made
    // and one of another type.
    auto *w = qobject_cast<PartnerLedgerWindow *>(open(windowClass));
    if (!w)
        return nullptr;
    // The period is set before the refresh, because a new window starts at the current month and
    // the books are all in October 2024.
    w->setPeriod({Oct1, Oct31});
    w->eRefresh->trigger();
    return w;
}

void tst_LedgerWindow::customerLedger()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    LedgerBooks b{t.db(), CustomerLedgerSide()};
    books(b);
    connect(t);
    PartnerLedgerWindow *w = openLedger(QStringLiteral("TfmSaleLedger"));
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("fmSaleLedger"));
    QCOMPARE(w->windowTitle(), QStringLiteral("得意先元帳"));
    QVERIFY(w->findChild<QAction *>(QStringLiteral("eSengetu")));
    // Columns 2 to 5 are opening, debit, credit and balance. The last column holds the partner's
    // id, compared with the window's own rows because its value comes from the database.
    QCOMPARE(w->MOStringGrid1->rowTexts(1), (QStringList{QString(), QStringLiteral("さくら亭"), QStringLiteral("10000"),
                                                         QStringLiteral("4580"), QStringLiteral("5000"), QStringLiteral("9580"),
                                                         QString::number(w->balances().rows[0].partnerId)}));
    QCOMPARE(w->MOStringGrid2->cellText(0, 1), QStringLiteral("合計"));
    QCOMPARE(w->MOStringGrid2->cellText(0, 5), QStringLiteral("9580"));
    KeepPicture(w->window(), QStringLiteral("saleledger-balances"));

    // Cash slips on both sides.
    w->CheckBox1->click();
    // No refresh is triggered here, so the click alone must recount. Cash slip 124 adds 1,080 to
    // the debit (4,580 to 5,660) and to the credit (5,000 to 6,080), which leaves the balance at
    // 9,580.
    QCOMPARE(w->MOStringGrid1->cellText(1, 3), QStringLiteral("5660"));
    QCOMPARE(w->MOStringGrid1->cellText(1, 4), QStringLiteral("6080"));
    QCOMPARE(w->MOStringGrid1->cellText(1, 5), QStringLiteral("9580"));

    // The zoom on a balance row shows that customer's ledger.
    w->MOStringGrid1->setCurrentCell(1, 1);
    w->fzoom->trigger();
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet2);
    QCOMPARE(w->Edit1->text(), QStringLiteral("さくら亭"));
    QCOMPARE(w->MOStringGrid3->cellText(1, 4), QStringLiteral("＜繰越＞"));
    // Both slips are of October 5, and cash slip 124 comes before credit slip 123 despite its
    // higher number. Row 4 is the last line of slip 123 and shows 10,000 + 4,580 = 14,580, the
    // balance before the payment.
    QCOMPARE(w->MOStringGrid3->cellText(2, 3), QStringLiteral("124"));
    QCOMPARE(w->MOStringGrid3->cellText(4, 10), QStringLiteral("14580"));
    QCOMPARE(w->MOStringGrid4->cellText(0, 10), QStringLiteral("9580"));
    KeepPicture(w->window(), QStringLiteral("saleledger-ledger"));

    // Its report through the print dialog's registry: one page with the cash note.
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（得意先元帳）"), canvas, m_printDlg->Settings()));
    QCOMPARE(canvas.PageCount(), 1);
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("＜さくら亭＞")));
    // The cash option is still on from the click above. The note is part of a longer text, so it
    // is searched for in the joined texts of the page.
    QVERIFY(PageTexts(canvas.Page(0)).join(u'\n').contains(QStringLiteral("＜現金販売含む＞")));
    KeepReport(canvas, QStringLiteral("saleledger"));

    // Zooms: the opening line goes nowhere; a slip line opens the slip in the sales slip window.
    w->MOStringGrid3->setCurrentCell(1, 4);
    w->fzoom->trigger();
    QVERIFY(!m_open.value(QStringLiteral("TfmSalesSlip")));
    w->MOStringGrid3->setCurrentCell(4, 4);
    w->fzoom->trigger();
    QVERIFY(m_open.value(QStringLiteral("TfmSalesSlip")));
    QVERIFY(m_messages->texts().isEmpty());

    // A slip that is gone: the warning, and the slip window closes again.
    m_open.value(QStringLiteral("TfmSalesSlip"))->close();
    // Deletes the slip behind the window's back. The grid is not refreshed, so row 4 still refers
    // to slip 123 and the zoom has to cope with its absence.
    DbQuery(t.db(), QStringLiteral("DELETE FROM SaleMast WHERE SalesNo = 123")).exec();
    w->MOStringGrid3->setCurrentCell(4, 4);
    w->fzoom->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("目的のページは見つかりませんでした。")});
    // Either state counts as closed, as the deletion may still be pending.
    QVERIFY(!m_open.value(QStringLiteral("TfmSalesSlip")) || m_open.value(QStringLiteral("TfmSalesSlip"))->isHidden());

    // A refresh returns to the balance tab.
    w->eKongetu->trigger();
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
    QVERIFY(w->Edit1->text().isEmpty());
}

void tst_LedgerWindow::supplierBalancesAndReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    LedgerBooks b{t.db(), SupplierLedgerSide()};
    books(b);
    connect(t);
    PartnerLedgerWindow *w = openLedger(QStringLiteral("TfmSiireLedger"));
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("fmSiireLedger"));
    QCOMPARE(w->MOStringGrid1->cellText(1, 5), QStringLiteral("9580")); // the ordered slip does not count
    QCOMPARE(w->MOStringGrid1->rowCount(), 3);

    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("普通紙Ａ４（仕入先残高集計表）"), canvas, m_printDlg->Settings()));
    QCOMPARE(canvas.PageCount(), 1);
    const PageItem *page = FindText(canvas.Page(0), QStringLiteral("Page: 1/ 1"));
    QVERIFY(page);
    // The report was run with the dialog's settings, so the margins have to be read from there as
    // well.
    QCOMPARE(page->from, QPoint(1615, 118) + QPoint(m_printDlg->Settings().MarginLeftUnits(), m_printDlg->Settings().MarginTopUnits()));
    QVERIFY(PageTexts(canvas.Page(0)).join(u'\n').contains(QStringLiteral("さくら亭")));
    KeepReport(canvas, QStringLiteral("siirebalances"));

    // Closing detaches the reports; the next window starts again at this month.
    m_open.value(QStringLiteral("TfmSiireLedger"))->close();
    // close() only schedules the deletion. This carries it out at once, so the registry is asked
    // after the window is gone and open() finds a null entry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_printDlg->Reports().isAttached(QStringLiteral("普通紙Ａ４（仕入先残高集計表）")));
    auto *again = qobject_cast<PartnerLedgerWindow *>(open(QStringLiteral("TfmSiireLedger")));
    QVERIFY(again);
    // The first window had been set to October 2024, so the current month here shows that its
    // period was not carried over.
    QCOMPARE(again->StartDate->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
}

QTEST_MAIN(tst_LedgerWindow)
#include "tst_ledgerwindow.moc"
