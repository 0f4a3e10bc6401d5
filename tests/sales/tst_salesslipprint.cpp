// The sales slip window's print action, offscreen on both engines: each kind of slip report chosen
// in the print dialog is previewed from the slip shown (or the dialog's period), on its paper.
#include "../print/PageItems.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "sales/SalesSlip.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/Services.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTimer>

// Drives the real window through its print action and reads what the preview shows. Each row gets
// new messages, session and services from init(), and its own database holding one stored slip.
// The action and the preview button do not return until their dialogs close, so zero timers queued
// beforehand act from inside them: the outer one fills in the print dialog, the inner one reads
// and closes the preview. Results come back through local variables and are checked after the
// action returns.
class tst_SalesSlipPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void previewFromTheWindow_data();
    void previewFromTheWindow();

private:
    void connect(TestDatabase &t);

    // Built in this order and released in reverse, since the services are made from the data
    // module.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

// Terms: credit at closing, month end, paid on the 10th of the next month, tax per slip. Returns 0
// if the insert gives no row.
qint64 addCustomer(Db &db)
{
    DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, "
                                 "TaxFrac, Title) VALUES ('A1', ?, 2, 31, 1, 10, 1, 0, ?) RETURNING ID"));
    q.bind(0, QStringLiteral("喫茶ポプラ")).bind(1, QStringLiteral("様"));
    return q.first() ? q.int64(0) : 0;
}

// A credit slip of 定食 1,000 x 2, tax per slip, sold and closed on `date`.
qint64 storeSlip(Db &db, qint64 customerId, const QDate &date)
{
    DbQuery goods(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, TaxFlg, Taxation, GoodsNo, GoodsFlg, Unit) "
                                     "VALUES (?, 1000, ?, ?, 101, ?, ?) RETURNING CostNo"));
    goods.bind(0, QStringLiteral("定食")).bind(1, false).bind(2, QString::fromUtf16(TaxClassStandard)).bind(3, true);
    goods.bind(4, QStringLiteral("皿"));
    const int costNo = goods.first() ? goods.integer(0) : 0;
    // Ends the RETURNING statement before the same connection is used to save the slip.
    goods.finish();
    SalesSlipEdit edit;
    SaleMastRow &h = edit.slip.head;
    h.CustomerID = customerId;
    h.SalesDate = date;
    h.SimeDate = date;
    h.SihaDate = date.addMonths(1);
    h.Fix_0 = 2;
    h.TaxJob = 1;
    SaleDetlRow line;
    line.ItemNo = 1;
    line.CostNo = costNo;
    line.GoodsNo = 101;
    line.Number = 2;
    line.Price = Currency::fromYen(1000);
    line.Taxation = QString::fromUtf16(TaxClassStandard);
    edit.slip.lines << line;
    // Totals are worked out from the lines before saving, because they are stored in the header:
    // 1,000 x 2 = 2,000, tax 200, total 2,200.
    h.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(db, customerId, 1, date)));
    return SaveSlip(db, edit) ? edit.slip.head.ID : 0;
}

} // namespace

void tst_SalesSlipPrint::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_SalesSlipPrint::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_SalesSlipPrint::connect(TestDatabase &t)
{
    // The session must point at the test's database before it connects, and be connected before
    // the window opens.
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

// For the order slip, the delivery note with its copy and the invoice with its copy, the text
// looked for is the title of the copy （控）, so the second document of the sheet must be drawn too.
void tst_SalesSlipPrint::previewFromTheWindow_data()
{
    QTest::addColumn<int>("report"); // index in the dialog's list
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("text"); // a text of the first page
    QTest::newRow("slip list") << 0 << DMPAPER_A4 << QStringLiteral("売上伝票一覧表");
    QTest::newRow("order slip") << 1 << DMPAPER_B5 << QStringLiteral("ご注文伝票（控）");
    QTest::newRow("delivery note and its copy") << 2 << DMPAPER_A4 << QStringLiteral("納　品　書（控）");
    QTest::newRow("delivery note and invoice") << 3 << DMPAPER_A4 << QStringLiteral("請　求　書");
    QTest::newRow("invoice and its copy") << 4 << DMPAPER_A4 << QStringLiteral("請　求　書（控）");
}

// "印刷", a report chosen, "プレビュー": the preview shows the report of the slip shown.
void tst_SalesSlipPrint::previewFromTheWindow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, report);
    QFETCH(int, paper);
    QFETCH(QString, text);
    TestDatabase t(engine, TestSchema::Current);
    const QDate sold(2024, 4, 10);
    const qint64 id = storeSlip(t.db(), addCustomer(t.db()), sold);
    QVERIFY(id > 0);
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    // Declared after both dialogs, so the window is destroyed before them.
    auto w = std::make_unique<TfmSalesSlip>(*m_services);
    w->resize(1100, 680);
    w->show();
    // On opening, the window already stands on the stored slip, which the print action will use.
    QCOMPARE(w->PrintScope().slipId, id);

    // Start values no preview can give: if a timer never fires, the checks below fail.
    int pages = -1;
    int paperShown = -1;
    bool found = false;
    // Queued before the action is triggered; it runs once the dialog's own event loop turns.
    QTimer::singleShot(0, &printDlg, [&] {
        printDlg.ComboBox2->setCurrentIndex(report);
        // April includes the sale on the 10th, which the slip list needs for a row.
        printDlg.DateTimePicker1->setDate(QDate(2024, 4, 1));
        printDlg.DateTimePicker2->setDate(QDate(2024, 4, 30));
        // Must be queued before the click, which stays inside the preview until reject() closes
        // it.
        QTimer::singleShot(0, &preview, [&] {
            pages = preview.PrevX1.PageCount();
            paperShown = preview.PrevX1.PaperSize();
            found = pages > 0 && FindText(preview.PrevX1.Page(0), text);
            preview.reject();
        });
        printDlg.BitBtn2->click();
        // Closes the print dialog so that trigger() returns.
        printDlg.reject();
    });
    w->ePrint->trigger();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(pages, 1);
    QCOMPARE(paperShown, paper);
    QVERIFY(found);
}

QTEST_MAIN(tst_SalesSlipPrint)
#include "tst_salesslipprint.moc"
