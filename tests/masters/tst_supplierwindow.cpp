// The supplier register as a user meets it, offscreen with the message script, on SQLite and
// PostgreSQL: a new supplier with the company's purchasing terms saved with an empty opening
// balance, the greying of the terms by the deal kind, a refusal of condition 2 bringing its tab
// forward, the delete guard of a supplier foods are bought from, and the report the print dialog
// runs.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/CompanyInfo.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/Supplier.h"
#include "masters/ui/MoneyEdit.h"
#include "masters/ui/Registrations.h"
#include "masters/ui/SupplierWindow.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

// Each test builds its own database for the current engine row, seeds it directly, and only then
// connects the data module and drives a TfmSupplier through its actions and fields. Results are
// checked on both sides: in the window and the scripted messages, and in the tables read back
// through the test's own connection. init() makes fresh messages, data module and services for
// each test. The window is a local of the test, so it is gone before cleanup() takes the services
// down.
class tst_SupplierWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global: each test runs once per engine row and reads it with
    // QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void newSupplierAndItsTerms();
    void deleteGuard();
    void registeredWithItsReport();

private:
    void connect(TestDatabase &t);
    std::unique_ptr<TfmSupplier> open();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

// Starts from the company's terms as stored at the time of the call, so company changes must be
// saved first. The ID is read after the save, for finding the row again.
qint64 addSupplier(Db &db, const QString &no, const QString &name)
{
    SupplierRow r = NewSupplier(ReadFoundInfo(db));
    r.SupplierNo = no;
    r.SupplierName = name;
    SaveSupplier(db, r);
    return r.ID;
}

QString stateWord(TfmSupplier &w)
{
    return w.StatusPanel[3]->text();
}

// Selecting everything first makes the typed text replace the old value. For an empty text the
// loop sends nothing, so Backspace does the clearing.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice, so it is
// emitted by hand.
void pick(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// A shaded field is told by its Base colour being the application's Button colour.
bool grey(QWidget *w)
{
    return w->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Button);
}

} // namespace

void tst_SupplierWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_SupplierWindow::cleanup()
{
    // Reverse order of init(): the services were built on the data module.
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_SupplierWindow::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

std::unique_ptr<TfmSupplier> tst_SupplierWindow::open()
{
    auto w = std::make_unique<TfmSupplier>(*m_services);
    w->show();
    w->activateWindow();
    return w;
}

void tst_SupplierWindow::newSupplierAndItsTerms()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The stored row is read and changed, so the company's other fields stay as they are.
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.Purcform_S = 1;
    company.Bundleday_S = 20;
    company.Paymoon_S = 1;
    company.Payday_S = 10;
    company.Taxjob_S = 1;
    company.TaxFrac_S = 2;
    SaveFoundInfo(t.db(), company);
    addSupplier(t.db(), QStringLiteral("A1"), QStringLiteral("青果の丸十"));
    connect(t);
    auto w = open();
    // The focusWidget() check further down needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(w->windowTitle(), QStringLiteral("仕入先台帳"));
    QCOMPARE(w->PageControl1->tabText(1), QStringLiteral("仕入先情報"));
    QCOMPARE(w->DBGrid1->recordCount(), 1);

    // 新規: the company's purchasing terms.
    w->eAdd->trigger();
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QCOMPARE(w->Fix_0->currentText(), QStringLiteral("掛（都度支払）"));
    QCOMPARE(w->Fix_1->text(), QStringLiteral("20"));
    QCOMPARE(w->Fix_2->currentText(), QStringLiteral("翌月"));
    QCOMPARE(w->Taxjob->currentText(), QStringLiteral("税抜(伝票計)"));
    QCOMPARE(w->TaxFrac->currentText(), QStringLiteral("切り上げ"));
    QCOMPARE(w->FirstClaim->text(), QString());
    // Per-slip credit greys the closing day and the whole of condition 2, not the payment.
    for (QWidget *shaded : {static_cast<QWidget *>(w->Fix_1), static_cast<QWidget *>(w->Fix21), static_cast<QWidget *>(w->Fix23)})
        QVERIFY2(grey(shaded), qPrintable(shaded->objectName()));
    QVERIFY(!grey(w->Fix_3));
    pick(w->Fix_0, 2);
    QVERIFY(!grey(w->Fix21));

    // Condition 2 of this month paying before it closes: refused, its tab in front.
    type(w->SupplierName, QStringLiteral("魚河岸"));
    type(w->Fix_1, QStringLiteral("15"));
    w->TermTabs->setCurrentIndex(1);
    w->Fix2Uses->click();
    type(w->Fix21, QStringLiteral("20"));
    pick(w->Fix22, 0);
    type(w->Fix23, QStringLiteral("5"));
    // Back to the first tab, so that index 1 after the post can only come from the refusal.
    w->TermTabs->setCurrentIndex(0);
    w->ePost->trigger();
    // Condition 2 closes on the 20th and pays on the 5th of the same month, and 5 comes before 20.
    // The 25 typed later passes.
    QCOMPARE(m_messages->last(), QStringLiteral("支払予定日は締め日以降の日付でなくてはなりません。"));
    QCOMPARE(w->TermTabs->currentIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), w->Fix23);
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    // Only the seeded A1 is there: the refused post wrote nothing.
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Supplier")).toInt(), 1);

    // Saved with the opening balance left empty: a 0 is stored.
    type(w->Fix23, QStringLiteral("25"));
    w->ePost->trigger();
    QCOMPARE(stateWord(*w), QString());
    QCOMPARE(w->DBGrid1->recordCount(), 2);
    // The list must stand on the supplier just saved; the name compared below proves it.
    const qint64 id = w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    const SupplierRow stored = *LoadSupplier(t.db(), id);
    QCOMPARE(stored.SupplierName, QStringLiteral("魚河岸"));
    QCOMPARE(stored.Fix_0, 2);
    QCOMPARE(stored.TaxFrac, 2);
    QVERIFY(stored.Fix2Uses);
    QCOMPARE(stored.Fix23, 25);
    // Asks the column itself, since isNull tells a stored number from a NULL.
    DbQuery q(t.db(), QStringLiteral("SELECT FirstClaim FROM Supplier WHERE ID = ?"));
    q.bind(0, id);
    QVERIFY(q.first());
    QVERIFY(!q.isNull(0));
    // The list shows the terms in short.
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("fFix_2")).toString(), QStringLiteral("翌月10日"));
}

void tst_SupplierWindow::deleteGuard()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 used = addSupplier(t.db(), QStringLiteral("A1"), QStringLiteral("青果の丸十"));
    const qint64 free = addSupplier(t.db(), QStringLiteral("B1"), QStringLiteral("魚河岸"));
    // This one row makes A1 a supplier in use; B1 gets none.
    DbQuery(t.db(), QStringLiteral("INSERT INTO FoodsPri (SupplierID, FoodsName) VALUES (?, ?)")).bind(0, used).bind(1, QStringLiteral("玉ねぎ")).exec();
    connect(t);
    auto w = open();

    w->eDelete->trigger();
    // The single text shows that the refusal comes without the confirming question.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("伝票で使用しているため削除できません。")});
    QVERIFY(LoadSupplier(t.db(), used));

    m_messages->clear();
    w->eNext->trigger();
    // The answer is laid ready first, because the question is asked while trigger() runs.
    m_messages->answer(MsgAnswer::Yes);
    w->eDelete->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("選択している仕入先を削除します。よろしいですか？")});
    QVERIFY(!LoadSupplier(t.db(), free));
    QCOMPARE(w->DBGrid1->recordCount(), 1);
}

void tst_SupplierWindow::registeredWithItsReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The page count of 2 checked below depends on this number of suppliers.
    for (int i = 1; i <= 9; ++i)
        addSupplier(t.db(), QStringLiteral("S%1").arg(i), QStringLiteral("仕入先%1").arg(i));
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    // Set before the window is created, which attaches its report to this dialog.
    m_services->printDlg = &printDlg;
    WindowRegistry registry;
    RegisterMastersWindows(registry);
    m_services->registry = &registry;

    std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmSupplier"), *m_services, nullptr);
    QVERIFY(qobject_cast<TfmSupplier *>(dialog.get()));
    QVERIFY(printDlg.Reports().isAttached(SupplierListReportName));
    TPrevX canvas;
    QVERIFY(printDlg.Reports().run(SupplierListReportName, canvas, printDlg.Settings()));
    QCOMPARE(canvas.PageCount(), 2);
    // Destroying the window must also detach its report.
    dialog.reset();
    QVERIFY(!printDlg.Reports().isAttached(SupplierListReportName));

    m_dm->disconnect();
    // Without a database connection the registry hands back no window.
    QVERIFY(!registry.createDialog(QStringLiteral("TfmSupplier"), *m_services, nullptr));
}

QTEST_MAIN(tst_SupplierWindow)
#include "tst_supplierwindow.moc"
