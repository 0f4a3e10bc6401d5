// The issued-invoices window as a user meets it, a child window in a child area, offscreen with the
// message script, on SQLite and PostgreSQL: the list and the detail, collected marks clicked and
// saved or dropped, the cancel with its question, the reports and the zoom from other windows.
#include "ClosingFixture.h"
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "sales/IssuedInvoices.h"
#include "sales/ui/Registrations.h"
#include "sales/ui/SaleClaimWriWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

const QString SaveQuestion = QStringLiteral("編集中のデータを保存しますか？");

QStringList listedNames(TfmSaleClaimWri &w)
{
    QStringList out;
    for (int r = 0; r < w.DBGridEx1->recordCount(); ++r)
        out << w.DBGridEx1->model()->index(r, 2).data().toString();
    return out;
}

QStringList detailRow(TfmSaleClaimWri &w, int row)
{
    QStringList out;
    for (int c = 1; c <= 9; ++c)
        out << (w.SubDetlGrid->item(row, c) ? w.SubDetlGrid->item(row, c)->text() : QString());
    return out;
}

} // namespace

class tst_SaleClaimWriWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void listAndDetail();
    void marksClickedSavedAndDropped();
    void cancelAsksFirst();
    void reportsAndPrint();
    void zoomFromOtherWindows();

private:
    void connect(TestDatabase &t);
    TfmSaleClaimWri *open();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
};

void tst_SaleClaimWriWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterSalesWindows(*m_registry);
    m_services->registry = m_registry.get();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1100, 700);
    m_area->show();
}

void tst_SaleClaimWriWindow::cleanup()
{
    m_area.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_SaleClaimWriWindow::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    m_dm->reload();
}

TfmSaleClaimWri *tst_SaleClaimWriWindow::open()
{
    QWidget *window = m_registry->createChild(QStringLiteral("TfmSaleClaimWri"), *m_services, nullptr);
    auto *w = qobject_cast<TfmSaleClaimWri *>(window);
    if (!w)
        return nullptr;
    QMdiSubWindow *sub = m_area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    m_area->setActiveSubWindow(sub);
    return w;
}

// All customers at start, standing on the latest invoice; one customer picked; the detail page
// through the zoom with its heading, totals and running balance; the detail page refused without
// an invoice.
void tst_SaleClaimWriWindow::listAndDetail()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("青葉食堂"));
    const qint64 b = f.partner(QStringLiteral("桜亭"));
    f.closing(b, QDate(2024, 9, 30), QDate(2024, 10, 31));
    const qint64 latest = f.closing(a, QDate(2024, 10, 31), QDate(2024, 11, 30), 1000, 1800);
    f.setAmounts(latest, 1000, 500, 1200, 100, 1800);
    f.line(latest, QDate(2024, 10, 3), QStringLiteral("1"), 71, 1, 7, QStringLiteral("ランチ"), 2, QStringLiteral("食"), 600,
           1200);
    f.line(latest, QDate(2024, 10, 3), QStringLiteral("1"), 71, 9111, 7, QStringLiteral("消費税"), 0, QString(), 1200, 100);
    f.line(latest, QDate(2024, 10, 9), QStringLiteral("3"), 90, 0, 3, QStringLiteral("＜御入金＞"), 0, QString(), 0, 500);
    connect(t);
    TfmSaleClaimWri *w = open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("請求書"));
    QVERIFY(w->CheckBox1->isChecked());
    QCOMPARE(listedNames(*w), (QStringList{QStringLiteral("桜亭"), QStringLiteral("青葉食堂")}));
    QCOMPARE(w->currentId(), latest);
    KeepPicture(w, QStringLiteral("invoices-list"));
    QVERIFY(w->periodText().endsWith(QStringLiteral(" のデータを表示対象としています。")));
    QVERIFY(!w->ePost->isEnabled());
    QVERIFY(!w->eNext->isEnabled());
    QVERIFY(w->ePrior->isEnabled());

    // One customer.
    const int bIndex = w->DBLookupComboBox1->findData(b);
    w->DBLookupComboBox1->setCurrentIndex(bIndex);
    Q_EMIT w->DBLookupComboBox1->activated(bIndex);
    QVERIFY(!w->CheckBox1->isChecked());
    QCOMPARE(listedNames(*w), QStringList{QStringLiteral("桜亭")});
    w->CheckBox1->click();
    QCOMPARE(w->DBLookupComboBox1->currentIndex(), -1);
    QCOMPARE(listedNames(*w).size(), 2);

    // The detail of the latest invoice.
    w->eZoom->trigger();
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet2);
    QVERIFY(!w->CheckBox1->isEnabled());
    QCOMPARE(w->Edit1->text(), QStringLiteral("青葉食堂"));
    QCOMPARE(w->Label4->text(), QStringLiteral("2024年10月31日締切分"));
    QCOMPARE(w->MOStringGrid1->item(1, 0)->text(), QStringLiteral("1,000"));
    QCOMPARE(w->MOStringGrid1->item(1, 6)->text(), QStringLiteral("1,800"));
    QCOMPARE(w->SubDetlGrid->rowCount(), 4);
    KeepPicture(w, QStringLiteral("invoices-detail"));
    QCOMPARE(detailRow(*w, 0), (QStringList{QString(), QString(), QString(), QStringLiteral("＜繰越＞"), QString(), QString(),
                                            QString(), QString(), QStringLiteral("1,000")}));
    QCOMPARE(detailRow(*w, 1), (QStringList{QStringLiteral("2024/10/03"), QStringLiteral("売上"), QStringLiteral("7"),
                                            QStringLiteral("ランチ"), QStringLiteral("2"), QStringLiteral("食"),
                                            QStringLiteral("600"), QStringLiteral("1,200"), QStringLiteral("2,200")}));
    QCOMPARE(detailRow(*w, 2).last(), QStringLiteral("2,300"));
    QCOMPARE(detailRow(*w, 3).mid(0, 2), (QStringList{QStringLiteral("2024/10/09"), QStringLiteral("入金")}));
    QCOMPARE(detailRow(*w, 3).last(), QStringLiteral("1,800"));
    // The zoom on the carry-forward line does nothing; on a slip line with no slip window
    // registered it says so.
    w->SubDetlGrid->setCurrentCell(0, 1);
    w->eZoom->trigger();
    QVERIFY(m_messages->messages().empty());
    w->SubDetlGrid->setCurrentCell(1, 1);
    w->eZoom->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("目的のページは見つかりませんでした。")});
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    QVERIFY(w->CheckBox1->isEnabled());

    // An empty list: the detail page cannot be reached.
    w->DBLookupComboBox1->setCurrentIndex(w->DBLookupComboBox1->findData(a));
    DbQuery(t.db(), QStringLiteral("DELETE FROM SaleClMat WHERE CustomerID = ?")).bind(0, a).exec();
    Q_EMIT w->DBLookupComboBox1->activated(w->DBLookupComboBox1->currentIndex());
    QCOMPARE(w->DBGridEx1->recordCount(), 0);
    w->PageControl1->setCurrentWidget(w->TabSheet2);
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
    QVERIFY(!w->eFirst->isEnabled());
}

// A left click on a mark cell toggles it under the lock; a right click, a click elsewhere or a
// second click change nothing stored; "保存" writes, "ｷｬﾝｾﾙ" drops; closing with pending marks asks.
void tst_SaleClaimWriWindow::marksClickedSavedAndDropped()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("青葉食堂"));
    const qint64 first = f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31));
    const qint64 second = f.closing(a, QDate(2024, 10, 31), QDate(2024, 11, 30));
    connect(t);
    TfmSaleClaimWri *w = open();
    QVERIFY(w);
    const int col = IssuedClosingsWindow::MarkColumn;

    w->markCellReleased(0, col, Qt::RightButton);
    w->markCellReleased(0, col - 1, Qt::LeftButton);
    QVERIFY(!w->marks().locked());

    // A real click on the first row's mark cell.
    const QRect cellRect = w->DBGridEx1->visualRect(w->DBGridEx1->model()->index(0, col));
    QTest::mouseClick(w->DBGridEx1->viewport(), Qt::LeftButton, {}, cellRect.center());
    QCOMPARE(w->currentId(), first);
    QVERIFY(w->currentShownMark());
    QVERIFY(w->ePost->isEnabled());
    QVERIFY(w->marks().locked());
    QVERIFY(!f.flagOf(first));

    // Another seat is kept out meanwhile.
    std::unique_ptr<Db> other = t.connect();
    ClosingMarks seat(*other, InvoiceSide());
    seat.noteListRead();
    QCOMPARE(seat.lock(), ClosingMarks::LockResult::Busy);
    m_messages->clear();

    w->markCellReleased(1, col, Qt::LeftButton);
    w->markCellReleased(1, col, Qt::LeftButton);
    w->ePost->trigger();
    QVERIFY(!w->ePost->isEnabled());
    QVERIFY(f.flagOf(first));
    QVERIFY(!f.flagOf(second));
    QCOMPARE(w->DBGridEx1->currentRecord(), 1);

    // Dropped by "ｷｬﾝｾﾙ".
    w->markCellReleased(1, col, Qt::LeftButton);
    QVERIFY(w->currentShownMark());
    w->eCancel->trigger();
    QVERIFY(!w->currentShownMark());
    QVERIFY(!w->marks().locked());

    // Closing with a pending mark asks; No drops it and the window closes.
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    w->markCellReleased(1, col, Qt::LeftButton);
    m_messages->answer(MsgAnswer::No);
    sub->close();
    QCOMPARE(m_messages->texts(), QStringList{SaveQuestion});
    QVERIFY(sub->isHidden());
    QVERIFY(!f.flagOf(second));
    QCOMPARE(seat.lock(), ClosingMarks::LockResult::Changed);
}

// "請求取り消し" names how many invoices go and warns of collected ones; No removes nothing; Yes
// removes the invoice with every later one of its customer and refreshes the list.
void tst_SaleClaimWriWindow::cancelAsksFirst()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("青葉食堂"));
    const qint64 b = f.partner(QStringLiteral("桜亭"));
    f.closing(a, QDate(2024, 8, 31), QDate(2024, 9, 30));
    f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31), 0, 0, true);
    f.closing(b, QDate(2024, 9, 30), QDate(2024, 10, 31));
    f.closing(a, QDate(2024, 10, 31), QDate(2024, 11, 30));
    connect(t);
    TfmSaleClaimWri *w = open();
    QVERIFY(w);
    w->DBGridEx1->setCurrentRecord(1); // 青葉食堂 of 09-30, collected

    m_messages->answer(MsgAnswer::No);
    QVERIFY(!w->UndoClosings());
    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("この請求書と、同じ得意先のこれ以降の請求書（計 2 件）を取り消します。よろしいですか？\n"
                                        "このうち 1 件は回収済みです。")});
    QCOMPARE(f.headers(), qint64(4));
    QVERIFY(!w->marks().locked());

    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    w->eUndo->trigger();
    QCOMPARE(m_messages->messages().size(), size_t(1));
    QCOMPARE(f.headers(), qint64(2));
    QCOMPARE(listedNames(*w), (QStringList{QStringLiteral("青葉食堂"), QStringLiteral("桜亭")}));
    QVERIFY(!w->marks().locked());
    QVERIFY(!w->ePost->isEnabled());
}

// The list report of the list page and the statement of the detail page, run through the print
// dialog's registry; an empty list is not printed.
void tst_SaleClaimWriWindow::reportsAndPrint()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("青葉食堂"));
    const QDate today = QDate::currentDate();
    const QDate monthEnd(today.year(), today.month(), today.daysInMonth());
    f.closing(a, monthEnd, monthEnd.addMonths(1));
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    TfmSaleClaimWri *w = open();
    QVERIFY(w);
    QVERIFY(printDlg.Reports().isAttached(InvoiceListReportName));
    QVERIFY(printDlg.Reports().isAttached(InvoiceStatementReportName));

    // The dialog is offered the report of the page shown.
    QStringList offered;
    QTimer::singleShot(0, &printDlg, [&] {
        for (int i = 0; i < printDlg.ComboBox2->count(); ++i)
            offered << printDlg.ComboBox2->itemText(i);
        printDlg.reject();
    });
    w->ePrint->trigger();
    QCOMPARE(offered, QStringList{InvoiceListReportName});

    PrintSettings s = printDlg.Settings();
    s.DateFrom = monthEnd.addDays(1 - monthEnd.day());
    s.DateTo = monthEnd;
    TPrevX canvas;
    QVERIFY(printDlg.Reports().run(InvoiceListReportName, canvas, s));
    QCOMPARE(canvas.PageCount(), 1);
    QVERIFY(printDlg.Reports().run(InvoiceStatementReportName, canvas, s));
    QCOMPARE(canvas.Title, InvoiceStatementReportName);

    DbQuery(t.db(), QStringLiteral("DELETE FROM SaleClMat")).exec();
    w->eRefresh->trigger();
    m_messages->clear();
    w->ePrint->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("印刷するデータはありません。")});

    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!printDlg.Reports().isAttached(InvoiceListReportName));
}

// Other windows open an invoice by its ID: found on the list page (all customers ticked first), or
// "目的のページは見つかりませんでした。" and the window closes.
void tst_SaleClaimWriWindow::zoomFromOtherWindows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("青葉食堂"));
    const qint64 b = f.partner(QStringLiteral("桜亭"));
    const qint64 old = f.closing(a, QDate(2000, 1, 31), QDate(2000, 2, 29));
    const qint64 wanted = f.closing(b, QDate(2999, 9, 30), QDate(2999, 10, 31));
    f.closing(a, QDate(2999, 10, 31), QDate(2999, 11, 30));
    // The display period from the 1st of this month: the invoice of 2000 is never listed.
    m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 5);
    connect(t);
    TfmSaleClaimWri *w = open();
    QVERIFY(w);
    QVERIFY(w->periodText().startsWith(QStringLiteral("今月以降")));
    w->DBLookupComboBox1->setCurrentIndex(w->DBLookupComboBox1->findData(a));
    Q_EMIT w->DBLookupComboBox1->activated(w->DBLookupComboBox1->currentIndex());
    w->PageControl1->setCurrentWidget(w->TabSheet2);

    QVERIFY(w->zoomToRecord(wanted, true));
    QVERIFY(w->CheckBox1->isChecked());
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
    QCOMPARE(w->currentId(), wanted);
    QVERIFY(m_messages->messages().empty());

    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(!w->zoomToRecord(old));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("目的のページは見つかりませんでした。")});
    QVERIFY(!sub || sub->isHidden());
}

QTEST_MAIN(tst_SaleClaimWriWindow)
#include "tst_saleclaimwriwindow.moc"
