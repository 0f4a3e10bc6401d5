// The payment-slip and invoice-closing windows offscreen: registered for their actions, a slip
// entered and saved through the window, the list and its report, and a closing listed, previewed
// and issued.
#include "AccountFixture.h"
#include "KeepPicture.h"
#include "PaymentSlipChecks.h"
#include "PrivateHome.h"

#include "../print/PageItems.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/PrintSettings.h"
#include "sales/ClaimClosing.h"
#include "sales/ui/Registrations.h"
#include "sales/ui/SaleClaimIssWindow.h"
#include "sales/ui/SaleDepoSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

using namespace account;

namespace {

// Fills the settings before applySessionSettings and connects last, so the connection is made with
// the test folder already set. It returns null when connecting fails, which is why each caller
// checks the pointer with QVERIFY before building Services on it.
std::unique_ptr<Tdm> attach(TestDatabase &t)
{
    auto dm = std::make_unique<Tdm>();
    dm->sessionSettings.SessionType = 0;
    dm->sessionSettings.LocalDatabase = t.folder();
    dm->applySessionSettings();
    if (!dm->connectDatabase())
        return nullptr;
    return dm;
}

} // namespace

// Each test that needs data builds its own TestDatabase, so no test depends on rows left by
// another or on the order they run in. The usual path is to seed through the fixture's connection,
// close it, attach a separate Tdm to the same folder, and then drive a window through its widgets
// and compare grids, labels and messages.
class tst_SaleWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test, so the private home is in place before any
    // window or setting is touched.
    void initTestCase() { UsePrivateTestHome(); }
    void registeredForTheirActions();
    void enterSaveAndDeleteASlip();
    // Qt Test pairs this with the test of the same name by the _data suffix and runs that test
    // once for each row added here.
    void refusedCellStopsTheWork_data() { PaymentSlipChecks::AddRows(); }
    void refusedCellStopsTheWork();
    void closedSlipIsReadOnly();
    void customerRegisteredSince();
    void childWindowActions();
    void listPreviewAndIssue();
};

void tst_SaleWindows::registeredForTheirActions()
{
    WindowRegistry registry;
    RegisterSalesWindows(registry);
    QVERIFY(registry.isChild(QStringLiteral("TfmSaleDepoSlip")));
    QVERIFY(registry.isChild(QStringLiteral("TfmSaleClaimIss")));
    // This Tdm is never connected. Both names are known to the registry, yet createChild has to
    // give back null instead of a window with no database behind it.
    Tdm dm;
    Services services(dm);
    QVERIFY(!registry.createChild(QStringLiteral("TfmSaleDepoSlip"), services, nullptr));
    QVERIFY(!registry.createChild(QStringLiteral("TfmSaleClaimIss"), services, nullptr));
}

// A 手形期日 that is no date or an amount with a comma, finished by Enter, Tab, a click, a save, a
// close answered はい or a move to another slip: refused once, nothing stored, no crash.
void tst_SaleWindows::refusedCellStopsTheWork()
{
    // The names and types fetched here must match the columns that PaymentSlipChecks::AddRows
    // declares, or QFETCH aborts the test.
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, way);
    QFETCH(QString, message);
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer("0", 0, QStringLiteral("レストラン桜"));
    // The seeding connection is closed before the window's own Tdm opens the same folder, so from
    // here the window works through a connection of its own.
    t.closeConnection();
    // Declared before the Tdm, the services and the window, and so destroyed after them. Each
    // later object uses earlier ones, so this order of declarations has to stay.
    NestedMessages messages;
    std::unique_ptr<Tdm> dm = attach(t);
    QVERIFY(dm);
    Services services(*dm);
    TfmSaleDepoSlip w(services);
    // The window lives on the stack. If closing it deleted it, the destructor would run a second
    // time at the end of the test, and some of the rows do close the window.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    PaymentSlipChecks::StoreTwoAndEditTheSecond(w, c);
    // Shows that the preparation raised no message, so whatever is collected afterwards belongs to
    // the refused cell.
    QCOMPARE(messages.texts(), QStringList());
    // The stored rows are passed as a callable, not as a value, so the check can read the database
    // again at the moment it needs to compare.
    PaymentSlipChecks::RefusedCellStopsTheWork(w, messages, [&t] { return PaymentSlipChecks::StoredRows(t); }, col, typed, way,
                                               message);
}

// Follows one slip through its whole life in a single window: insert, save, report, a refused
// second slip, delete, and printing an empty list. The steps build on each other, so the state and
// the collected messages have to be right before each next part.
void tst_SaleWindows::enterSaveAndDeleteASlip()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer("0", 0, QStringLiteral("レストラン桜"));
    t.closeConnection();
    ScriptedMessages messages;
    std::unique_ptr<Tdm> dm = attach(t);
    QVERIFY(dm);
    Services services(*dm);
    TfmSaleDepoSlip w(services);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("入金伝票"));
    QVERIFY(w.listRows().isEmpty());

    w.eAdd->click();
    QCOMPARE(w.state(), TfmSaleDepoSlip::EditState::Insert);
    QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet2);
    w.setPartner(c);
    QVERIFY(!w.PartnerCode->text().isEmpty());
    QCOMPARE(w.PartnerName->currentText(), QStringLiteral("レストラン桜"));
    // Enter in the header's date takes it and goes on; an impossible date is refused with its
    // reason and the date stays.
    w.SlipDate->setDate(QDate(2024, 10, 20));
    // Keyboard focus is only given inside the active window, so without this the hasFocus waits
    // below could time out.
    QApplication::setActiveWindow(&w);
    w.SlipDate->setFocus();
    QTRY_VERIFY(w.SlipDate->hasFocus());
    // With only the day section selected, the typed digits replace the day and leave year and
    // month alone: 2024/10/20 becomes 2024/10/31.
    w.SlipDate->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(w.SlipDate, QStringLiteral("31"));
    QTest::keyClick(w.SlipDate, Qt::Key_Return);
    QVERIFY(!w.SlipDate->hasFocus());
    QCOMPARE(w.SlipDate->date(), QDate(2024, 10, 31));
    w.SlipDate->setFocus();
    QTRY_VERIFY(w.SlipDate->hasFocus());
    // Typing 11 over the month while the day is 31 asks for 2024/11/31, which does not exist. The
    // field has to fall back to 2024/10/31, the last date it accepted.
    w.SlipDate->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(w.SlipDate, QStringLiteral("11"));
    QTest::keyClick(w.SlipDate, Qt::Key_Return);
    // Lets anything the Enter key left in the event queue run before the messages are compared.
    QCoreApplication::processEvents();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("2024/11/31 という日付はありません。正しい日付を入力してください。")});
    QCOMPARE(w.SlipDate->date(), QDate(2024, 10, 31));
    // Drops the expected refusal, because the save below is checked against an empty message list.
    messages.clear();
    w.SlipDate->setDate(QDate(2024, 10, 20));
    w.SlipGrid->setCellText(1, 1, QStringLiteral("101"));
    w.SlipGrid->setCellText(1, 4, QStringLiteral("3000"));
    w.SlipGrid->setCellText(2, 1, QStringLiteral("201"));
    w.SlipGrid->setCellText(2, 4, QStringLiteral("2000"));
    // Brings the total up to date after the cells were set from code: 3000 + 2000 = 5000. The
    // totals grid has its figures in row 0, while the entry lines of SlipGrid begin at row 1.
    w.RecalcTotal();
    QCOMPARE(w.SlipGrid2->cellText(0, 4), QStringLiteral("5000"));

    w.ePost->click();
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(w.state(), TfmSaleDepoSlip::EditState::Browse);
    QCOMPARE(w.listRows().size(), 1);
    QCOMPARE(w.listRows()[0].SumMoney.toString(), QStringLiteral("5000"));
    // Only the 2000 entered under code 201 is counted here; the 3000 under code 101 belongs to
    // another class, although both are in SumMoney.
    QCOMPARE(w.listRows()[0].byClass[1].toString(), QStringLiteral("2000"));
    QCOMPARE(w.DBEdit1->text(), QStringLiteral("1"));
    QCOMPARE(w.SlipGrid->cellText(2, 2), QStringLiteral("振込"));

    // The list report of the window's routine.
    TPrevX canvas;
    PrintSettings settings;
    // The range covers the slip's date of 2024/10/20, which is the text looked for on the first
    // page.
    settings.DateFrom = QDate(2024, 10, 1);
    settings.DateTo = QDate(2024, 10, 31);
    QVERIFY(w.PrintSlipList(canvas, settings));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("2024/10/20")));

    // A slip without any code is refused and stays in its edit state.
    w.eAdd->click();
    w.setPartner(c);
    // An amount in column 4 with column 1 left empty is the refused case. ePostExecute is called
    // directly because its return value tells whether the save went through, which a click would
    // not show.
    w.SlipGrid->setCellText(1, 4, QStringLiteral("100"));
    QVERIFY(!w.ePostExecute());
    QCOMPARE(messages.last(), QStringLiteral("入金方法（コード）の入力が必要です。"));
    QCOMPARE(w.state(), TfmSaleDepoSlip::EditState::Insert);
    // The refused slip is still in Insert, so it has to be given up before the stored one can be
    // deleted.
    w.eCancel->click();

    messages.clear();
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    // The answer is set up beforehand, since the question is asked and answered inside
    // eDeleteExecute.
    messages.answer(MsgAnswer::Yes);
    QVERIFY(w.eDeleteExecute());
    QVERIFY(w.listRows().isEmpty());
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("伝票を削除します。よろしいですか？")});
    w.ePrint->click();
    QCOMPARE(messages.last(), QStringLiteral("印刷するデータはありません。"));
}

void tst_SaleWindows::closedSlipIsReadOnly()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("10000");
    QVERIFY(saveWorkedSlip(shop, c, 1, QDate(2024, 10, 5), QDate(2024, 10, 31)) > 0);
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 10, 20), "5000") > 0);
    // This receipt is dated after the closing date of 2024/10/31, so it stays open while the one
    // of 2024/10/20 is closed. The test needs one slip of each kind.
    const qint64 open = saveReceipt(t.db(), c, QDate(2024, 11, 2), "700");
    QVERIFY(open > 0);
    QCOMPARE(RunClosings(t.db(), CustomerClosingSide(), ListOpenClosings(t.db(), CustomerClosingSide(), QDate(2024, 10, 31)),
                         QDate(2024, 12, 1))
                 .issued,
             1);
    t.closeConnection();
    // Clears whatever the seeding and the closing may have reported, so the empty list expected at
    // the end speaks for the window alone.
    messages.clear();
    std::unique_ptr<Tdm> dm = attach(t);
    QVERIFY(dm);
    Services services(*dm);
    TfmSaleDepoSlip w(services);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QCOMPARE(w.listRows().size(), 2);
    // Column 10 carries the closed mark. Grid row 1 is the first entry of listRows, here the
    // closed October receipt, and row 2 is the open November one.
    QCOMPARE(w.DBGridEx2->cellText(1, 10), QStringLiteral("済"));
    QCOMPARE(w.DBGridEx2->cellText(2, 10), QString());
    w.eNavigate(1);
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    QCOMPARE(w.ProsMsg01->text(), QStringLiteral("締切"));
    QVERIFY(!w.StatusPanel_1->isEnabled());
    QVERIFY(!w.eDelete->isEnabled());
    QVERIFY(!w.SlipGrid->canEditCell(1, 4));
    QCOMPARE(w.Label7->text(), QStringLiteral("掛（締め請求）"));
    QCOMPARE(w.Label8->text(), QStringLiteral("末日締"));
    // The balance after closing: 10000 carried over less 5000 received leaves 5000, and the worked
    // slip brings it to 9580. The paste further down starts from this figure.
    QCOMPARE(w.DBGridEx1->cellText(1, 5), QStringLiteral("9580"));
    // The statement windows zoom to a slip through the meta-object.
    bool found = false;
    // A direct connection runs the method at once, which a return value requires. The call's own
    // result says that the method was found by name and argument types, while "found" says whether
    // the slip was.
    QVERIFY(QMetaObject::invokeMethod(&w, "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                      Q_ARG(qint64, open)));
    QVERIFY(found);
    QCOMPARE(w.ProsMsg01->text(), QStringLiteral("未締切"));

    // The open slip: "残高回収合計一致" on row 2 with 700 in row 1 gives the balance less 700.
    w.eNavigate(4);
    QCOMPARE(w.ProsMsg01->text(), QStringLiteral("未締切"));
    w.SlipGrid->setCellText(2, 1, QStringLiteral("201"));
    w.SlipGrid->setCellText(2, 2, QStringLiteral("振込"));
    // The current cell of SlipGrid is where the paste goes, and the current row of DBGridEx1 is
    // where the balance comes from. Both have to be set before PasteFromHistory.
    w.SlipGrid->setCurrentCell(2, 4);
    w.DBGridEx1->setCurrentCell(1, 0);
    w.PasteFromHistory(HistoryPaste::BalanceLessOthers);
    // 9580 less the 700 already in row 1 is 8880. Once saved, the slip's total is 700 + 8880 =
    // 9580, the whole balance.
    QCOMPARE(w.SlipGrid->cellText(2, 4), QStringLiteral("8880"));
    QCOMPARE(w.state(), TfmSaleDepoSlip::EditState::Edit);
    QVERIFY(w.ePostExecute());
    QCOMPARE(w.listRows().value(1).SumMoney.toString(), QStringLiteral("9580"));
    QCOMPARE(messages.texts(), QStringList());
}

// A customer registered while the window is open (by another window or seat) is taken by its typed
// code with its name, and a slip of it saves and shows it again.
void tst_SaleWindows::customerRegisteredSince()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    shop.customer("0", 0, QStringLiteral("レストラン桜"));
    t.closeConnection();
    std::unique_ptr<Tdm> dm = attach(t);
    QVERIFY(dm);
    Services services(*dm);
    TfmSaleDepoSlip w(services);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QApplication::setActiveWindow(&w);
    w.eAdd->click();
    QCOMPARE(w.PartnerName->currentText(), QStringLiteral("レストラン桜"));
    // Kept to prove below that an unknown code puts this one back.
    const QString firstCode = w.PartnerCode->text();

    // The window stays open on its own connection while the fixture's is opened again to write the
    // new customer, as another seat would.
    t.reopen();
    qint64 later = 0;
    {
        DbQuery q(t.db(), QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Taxjob) "
                                         "VALUES ('N77', '新規食堂', 2, 31, 1) RETURNING ID"));
        QVERIFY(q.first());
        later = q.int64(0);
    }
    t.closeConnection();

    // A code the register does not hold either goes back to the code shown, without a word.
    w.PartnerCode->setFocus();
    w.PartnerCode->setText(QStringLiteral("N78"));
    // QLineEdit does not emit editingFinished for setText, so the signal is sent by hand to stand
    // for the user leaving the field.
    Q_EMIT w.PartnerCode->editingFinished();
    QCOMPARE(w.PartnerCode->text(), firstCode);
    QCOMPARE(w.PartnerName->currentText(), QStringLiteral("レストラン桜"));

    w.PartnerCode->setText(QStringLiteral("N77"));
    Q_EMIT w.PartnerCode->editingFinished();
    QCOMPARE(w.PartnerCode->text(), QStringLiteral("N77"));
    QCOMPARE(w.PartnerName->currentText(), QStringLiteral("新規食堂"));
    QCOMPARE(w.Label8->text(), QStringLiteral("末日締"));
    w.SlipDate->setDate(QDate(2024, 10, 20));
    w.SlipGrid->setCellText(1, 1, QStringLiteral("101"));
    w.SlipGrid->setCellText(1, 4, QStringLiteral("3000"));
    QVERIFY(w.ePostExecute());
    QCOMPARE(messages.texts(), QStringList());
    t.reopen();
    // The saved slip is the only row in the table so far, so a query without a condition is enough
    // to show that it carries the new customer's ID and not that of the customer shown first.
    QCOMPARE(t->scalar(QStringLiteral("SELECT CustomerID FROM MInnMast")).toLongLong(), later);
    t.closeConnection();

    // Another seat registers a customer and saves a slip of it: after 更新 the slip shows its
    // customer by name and code.
    t.reopen();
    qint64 second = 0;
    {
        DbQuery other(t.db(), QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Taxjob) "
                                             "VALUES ('N88', '二号店', 2, 31, 1) RETURNING ID"));
        QVERIFY(other.first());
        second = other.int64(0);
    }
    QVERIFY(saveReceipt(t.db(), second, QDate(2024, 10, 25), "800") > 0);
    t.closeConnection();
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    w.eRefresh->click();
    QCOMPARE(w.listRows().size(), 2);
    // Lands on the slip of 2024/10/25, whose customer did not exist when the window was opened.
    w.eNavigate(4);
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    QCOMPARE(w.PartnerName->currentText(), QStringLiteral("二号店"));
    QCOMPARE(w.PartnerCode->text(), QStringLiteral("N88"));
    QCOMPARE(messages.texts(), QStringList());
}

// Inside the main window's child area: オプション and the grid menu's 入出金区分 open their dialogs,
// 印刷 stays off on the slip page however it came forward, and the closed marks are read again
// when the window comes forward after a closing.
void tst_SaleWindows::childWindowActions()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("10000");
    QVERIFY(saveWorkedSlip(shop, c, 1, QDate(2024, 10, 5), QDate(2024, 10, 31)) > 0);
    const qint64 receipt = saveReceipt(t.db(), c, QDate(2024, 10, 20), "5000");
    QVERIFY(receipt > 0);
    t.closeConnection();
    std::unique_ptr<Tdm> dm = attach(t);
    QVERIFY(dm);
    Services services(*dm);
    WindowRegistry registry;
    QList<int> optionPages;
    registry.addDialog(QStringLiteral("TfmEnvOption"), [](Services &, QWidget *parent) {
        auto d = std::make_unique<QDialog>(parent);
        d->setObjectName(QStringLiteral("TfmEnvOption"));
        return d;
    }, [&optionPages](QWidget *, int page) { optionPages << page; });
    registry.addDialog(QStringLiteral("TfmClsHowto"), [](Services &, QWidget *parent) {
        auto d = std::make_unique<QDialog>(parent);
        d->setObjectName(QStringLiteral("TfmClsHowto"));
        return d;
    });
    // Set before the window is built. The registry, the lists and the Tdm are all declared ahead
    // of the QMdiArea, so they outlive the window that reaches them through the services.
    services.registry = &registry;
    QStringList shown;
    // Stands in for a modal dialog, which would wait for a user. It notes the dialog's object name
    // and reports acceptance at once.
    services.runDialog = [&](QDialog &d) {
        shown << d.objectName();
        // The user renames a method in the register.
        if (d.objectName() == u"TfmClsHowto")
            DbQuery(*dm->db(), QStringLiteral("UPDATE HowToTo SET HowtoName = ? WHERE HowtoNo = 101")).bind(0, QStringLiteral("現金払い")).exec();
        return int(QDialog::Accepted);
    };

    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    // Created on the heap, unlike in the other tests, because addSubWindow hands the widget to the
    // sub-window, which deletes it together with the area.
    auto *w = new TfmSaleDepoSlip(services);
    QMdiSubWindow *sub = area.addSubWindow(w);
    sub->show();
    // A second child gives the area something else to activate, so the payment window can lose and
    // regain the front later.
    QMdiSubWindow *other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(sub);

    w->eOption->click();
    QCOMPARE(shown, QStringList{QStringLiteral("TfmEnvOption")});
    QCOMPARE(optionPages, QList<int>{3});

    // The slip page by a double click in the list: no 印刷 there.
    QVERIFY(w->ePrint->isEnabled());
    // The signal is emitted directly in place of a mouse double click on the first list row.
    // Together with the page switch, 追加 and zoomToRecord, it covers the ways the slip page comes
    // forward.
    Q_EMIT w->DBGridEx2->cellDoubleClicked(1, 0);
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet2);
    QVERIFY(!w->ePrint->isEnabled());
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    QVERIFY(w->ePrint->isEnabled());
    w->eAdd->click();
    QVERIFY(!w->ePrint->isEnabled());
    w->eCancel->click();
    QVERIFY(w->zoomToRecord(receipt));
    QVERIFY(!w->ePrint->isEnabled());

    // 入出金区分 from the grid menu; the lines show the names as the register left them.
    QCOMPARE(w->ProsMsg01->text(), QStringLiteral("未締切"));
    QVERIFY(w->mMethodRegister);
    QCOMPARE(w->mMethodRegister->text(), QStringLiteral("入出金区分"));
    QVERIFY(w->PopupMenu2->actions().contains(w->mMethodRegister));
    shown.clear();
    w->mMethodRegister->trigger();
    QCOMPARE(shown, QStringList{QStringLiteral("TfmClsHowto")});
    QCOMPARE(w->SlipGrid->cellText(1, 3), QStringLiteral("現金払い"));
    QCOMPARE(w->state(), TfmSaleDepoSlip::EditState::Browse);

    // Another window of the main window comes forward; the invoice closing takes the receipt in;
    // back in the payment window the slip shows closed at once.
    area.setActiveSubWindow(other);
    // Runs the closing on the window's own connection while the other child is in front. The label
    // is still 未締切 right after it, which proves that the change to 締切 comes from the activation
    // that follows.
    QCOMPARE(RunClosings(*dm->db(), CustomerClosingSide(), ListOpenClosings(*dm->db(), CustomerClosingSide(), QDate(2024, 10, 31)),
                         QDate(2024, 12, 1))
                 .issued,
             1);
    QCOMPARE(w->ProsMsg01->text(), QStringLiteral("未締切"));
    area.setActiveSubWindow(sub);
    QCOMPARE(w->ProsMsg01->text(), QStringLiteral("締切"));
    QVERIFY(!w->eDelete->isEnabled());
    QCOMPARE(w->DBGridEx2->cellText(1, 10), QStringLiteral("済"));
    KeepPicture(&area, QStringLiteral("receipt-slip"));
}

void tst_SaleWindows::listPreviewAndIssue()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("10000");
    QVERIFY(saveWorkedSlip(shop, c, 1, QDate(2024, 10, 5), QDate(2024, 10, 31)) > 0);
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 10, 20), "5000") > 0);
    t.closeConnection();
    std::unique_ptr<Tdm> dm = attach(t);
    QVERIFY(dm);
    Services services(*dm);
    TfmSaleClaimIss w(services);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("請求締切"));
    w.EndDate->setDate(QDate(2024, 9, 30));
    w.eRefresh->click();
    QVERIFY(w.groups().isEmpty());
    QVERIFY(!w.Btn_Select->isEnabled());
    // With nothing listed there is nothing checked, so issuing ends in a message and closes
    // nothing.
    w.Btn_Claim1->click();
    QCOMPARE(messages.last(), QStringLiteral("請求書を発行する伝票の締切にチェックが必要です。"));

    w.EndDate->setDate(QDate(2024, 10, 31));
    w.eRefresh->click();
    QCOMPARE(w.groups().size(), 1);
    QCOMPARE(w.MainGrid->cellText(1, 2), QStringLiteral("2024/10/31"));
    QCOMPARE(w.MainGrid->cellText(1, 5), QStringLiteral("4200"));

    // MainGridDblClick takes no cell, so the row to preview is chosen through the current cell
    // first.
    w.MainGrid->setCurrentCell(1, 4);
    w.MainGridDblClick();
    QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet2);
    QCOMPARE(w.Label4->text(), QStringLiteral("2024年10月31日締切分"));
    // The preview reaches the closing balance before anything is issued. The detail starts with
    // 10000 carried over in row 1 and ends at the same 9580 in row 8, so the lines and the summary
    // have to agree.
    QCOMPARE(w.SubTotalGrid->cellText(1, 6), QStringLiteral("9580"));
    QCOMPARE(w.SubDetlGrid->cellText(1, 4), QStringLiteral("＜繰越＞"));
    QCOMPARE(w.SubDetlGrid->cellText(1, 9), QStringLiteral("10000"));
    QCOMPARE(w.SubDetlGrid->cellText(8, 9), QStringLiteral("9580"));
    // Issuing is possible only from the list page, so the button goes off with the preview and
    // comes back with the list.
    QVERIFY(!w.Btn_Claim1->isEnabled());
    QVERIFY(!w.Edit1->text().isEmpty());
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    QVERIFY(w.Btn_Claim1->isEnabled());

    w.Btn_Select->click();
    QCOMPARE(w.CountChecked(), 1);
    // Once every listed closing is checked, the same button offers to clear them all.
    QCOMPARE(w.Btn_Select->text(), QStringLiteral("締切 全解除"));
    messages.clear();
    w.Btn_Claim1->click();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("1 件の請求書を発行（締め処理）しました。")});
    // The issued closing is no longer open, so the list is empty without another click on 更新.
    QVERIFY(w.groups().isEmpty());
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_SaleWindows)
#include "tst_salewindows.moc"
