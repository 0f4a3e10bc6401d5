// The customer register as a user meets it, offscreen with the message script, on SQLite and
// PostgreSQL: the edit states and the question before an edited record is left, refused saves
// that keep the edit, reference mode without the write right, the delete guards, search and pick,
// the postal-code fill and the report the print dialog runs.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/Customer.h"
#include "masters/ui/CustomerWindow.h"
#include "masters/ui/MoneyEdit.h"
#include "masters/ui/Registrations.h"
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
#include <QPushButton>
#include <QTabWidget>

// Drives the real TfmCustomer window with keys, clicks and actions and compares what it shows with
// what the database holds. A test creates its TestDatabase, adds customers through t.db(), points
// m_dm at that database with connect and then opens the window on m_services. Rows written through
// t.db() after that play another seat, and the window shows them after it reads its list again.
// Answers to questions are given to m_messages before the action that asks. The window and the
// database are locals, so they are gone before cleanup takes down the services they used.
class tst_CustomerWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: each test runs once for each engine row and fetches it with QFETCH_GLOBAL.
    // Tests with their own _data function run for every pairing of the two.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void insertSaveAndEditStates();
    void leavingAnEditedRecord_data();
    void leavingAnEditedRecord();
    void startingBalanceBeyondMoneyIsRefused();
    void referenceModeWithoutWriteRight();
    void deleteGuards();
    void searchAndPick();
    void saveReadsTheListAfresh();
    void listOrderWithNullCodes_data();
    void listOrderWithNullCodes();
    void postalCodeFillsTheAddress();
    void registeredWithItsReport();

private:
    // The window's database: the fixture's, reached as the program reaches it.
    void connect(TestDatabase &t, const QString &user = QString(), const QString &password = QString());
    // The caller owns the window and must let it go before m_services, which it was built on.
    std::unique_ptr<TfmCustomer> open();

    // Declared in the order they are built. Services takes a reference to *m_dm, so m_dm has to be
    // there first and go last of the two.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

// Compared as the whole text with the messages shown, both to prove that the question came and
// that it did not.
const QString Question = QStringLiteral("編集中のデータを保存しますか？");
const QString InUse = QStringLiteral("伝票で使用しているため削除できません。");

// Adds a customer without the window, starting from the company's terms like a new record there.
// NewCustomer leaves the ID at 0 and SaveCustomer fills it in r, which is how the caller gets the
// key.
qint64 addCustomer(Db &db, const QString &no, const QString &name, const QString &tel = QString())
{
    CustomerRow r = NewCustomer(ReadFoundInfo(db));
    r.CustomerNo = no;
    r.CustomerName = name;
    r.Tel = tel;
    SaveCustomer(db, r);
    return r.ID;
}

// The word for the edit state: empty while browsing, 新規 in an insert, 変更 in an edit and 参照 in
// reference mode.
QString stateWord(TfmCustomer &w)
{
    return w.StatusPanel[3]->text();
}

// Replaces the text of a box as a user would, with key events, so that the window sees an edit;
// setText would not emit textEdited. Taking the focus also makes the box used before lose it,
// which some tests rely on.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    // With no characters to send the loop below does nothing, so the selected text is removed with
    // Backspace.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    // Japanese characters have no key code of their own, so each one is sent as the text of an
    // unknown key.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Runs before each test and each data row, so no message, answer or session flag is carried over
// from the one before.
void tst_CustomerWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

// Takes down in the reverse order of init: Services refers to the data module and must not outlive
// it.
void tst_CustomerWindow::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

// Connects the window's session, m_dm, while the test goes on reading and writing through t.db().
// This name hides QObject::connect inside the class. User and password are passed by the test that
// needs a restricted login.
void tst_CustomerWindow::connect(TestDatabase &t, const QString &user, const QString &password)
{
    PointSessionAt(*m_dm, t, user, password);
    QVERIFY(m_dm->connectDatabase());
}

// The window is activated because the tests check and move the keyboard focus. Activation can take
// a moment, so tests that depend on it also wait with qWaitForWindowActive.
std::unique_ptr<TfmCustomer> tst_CustomerWindow::open()
{
    auto w = std::make_unique<TfmCustomer>(*m_services);
    w->show();
    w->activateWindow();
    return w;
}

// One window goes through browsing, an insert that is refused twice and then saved, moving by
// Enter, and an edit that is cancelled. Each part starts from the state the part before left, so
// the order matters.
void tst_CustomerWindow::insertSaveAndEditStates()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"));
    addCustomer(t.db(), QStringLiteral("B1"), QStringLiteral("食堂あおば"));
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    // Browsing the first of two.
    QCOMPARE(w->windowTitle(), QStringLiteral("得意先台帳"));
    QCOMPARE(w->PageControl1->currentWidget(), w->ListPage);
    QCOMPARE(w->DBGrid1->recordCount(), 2);
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("1/2(2)"));
    QCOMPARE(stateWord(*w), QString());
    QVERIFY(w->eAdd->isEnabled());
    QVERIFY(!w->ePost->isEnabled());
    QVERIFY(!w->eCancel->isEnabled());
    // On the first of two records there is nothing to go back to, but there is a last record to go
    // to.
    QVERIFY(!w->eFirst->isEnabled());
    QVERIFY(w->eLast->isEnabled());
    QCOMPARE(w->CustomerName->text(), QStringLiteral("喫茶ポプラ"));

    // 新規: the detail page with the company's terms.
    w->eAdd->trigger();
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QCOMPARE(w->PageControl1->currentWidget(), w->DetailPage);
    QVERIFY(w->ePost->isEnabled());
    QCOMPARE(w->CustomerName->text(), QString());
    // The words stand for the numbers stored: 翌月 is month item 1, which the saved record is
    // checked for further down.
    QCOMPARE(w->Fix_0->currentText(), QStringLiteral("現金販売"));
    QCOMPARE(w->Fix_1->text(), QStringLiteral("31"));
    QCOMPARE(w->Fix_2->currentText(), QStringLiteral("翌月"));
    QCOMPARE(w->Taxjob->currentText(), QStringLiteral("税込"));
    QCOMPARE(w->TaxFrac->currentText(), QStringLiteral("四捨五入"));
    // Cash greys the terms; they stay editable.
    QCOMPARE(w->Fix_1->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    QVERIFY(!w->Fix_1->isReadOnly());

    // A refused save shows its message, brings its field forward and stays in insert.
    w->ePost->trigger();
    QCOMPARE(m_messages->last(), QStringLiteral("得意先名は必須項目です 。"));
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QCOMPARE(QApplication::focusWidget(), w->CustomerName);
    type(w->CustomerName, QStringLiteral("レストラン桜"));
    w->Fix_0->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user. The signal
    // is sent by hand so that the window reacts as to a real pick.
    Q_EMIT w->Fix_0->activated(2);
    // Kind 2 is not cash, so the grey of the terms must give way to white.
    QCOMPARE(w->Fix_1->palette().color(QPalette::Base), QColor(Qt::white));
    w->Fix2Uses->click();
    // Closing day 10 for condition 2 and 15 for condition 1 are both valid days, but 10 < 15 is
    // refused.
    type(w->Fix21, QStringLiteral("10"));
    type(w->Fix_1, QStringLiteral("15"));
    // Goes back to the first tab on purpose: finding tab 1 current after the save then proves that
    // the refusal brought up the page of Fix21.
    w->TermTabs->setCurrentIndex(0);
    w->ePost->trigger();
    QCOMPARE(m_messages->last(), QStringLiteral("販売《条件２》の締め日は《条件１》の締め日以降でなければなりません。"));
    QCOMPARE(w->TermTabs->currentIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), w->Fix21);
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    // Still the two customers added at the start, so neither refused save wrote a row.
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer")).toInt(), 2);

    // Saved: browsing the new customer in the list.
    type(w->Fix21, QStringLiteral("25"));
    w->ePost->trigger();
    QCOMPARE(stateWord(*w), QString());
    QVERIFY(!w->ePost->isEnabled());
    QCOMPARE(w->DBGrid1->recordCount(), 3);
    // The key is taken from the current grid row, which also tests that the saved customer became
    // the current one.
    const qint64 id = w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    // Read through the test's own connection, so the values are those in the table and not those
    // held by the window.
    const std::optional<CustomerRow> stored = LoadCustomer(t.db(), id);
    QVERIFY(stored);
    QCOMPARE(stored->CustomerName, QStringLiteral("レストラン桜"));
    QCOMPARE(stored->Fix_0, 2);
    QCOMPARE(stored->Fix_1, 15);
    QVERIFY(stored->Fix2Uses);
    QCOMPARE(stored->Fix21, 25);
    // Not touched in the window: month item 1 came with the company's terms.
    QCOMPARE(stored->Fix_2, 1);
    QCOMPARE(w->Fix_0->currentText(), QStringLiteral("掛（締め請求）"));

    // Enter moves to the next field and Shift+Enter back; the key goes no further.
    w->CustomerNo->setFocus();
    QTest::keyClick(w->CustomerNo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->CustomerName);
    QTest::keyClick(w->CustomerName, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w->CustomerNo);
    // A QDialog can hand Return to its default button. The window still being open shows that the
    // key stopped at the field.
    QVERIFY(w->isVisible());

    // Typing starts the edit; ｷｬﾝｾﾙ drops it.
    type(w->Memo, QStringLiteral("月末締め"));
    QCOMPARE(stateWord(*w), QStringLiteral("変更"));
    QVERIFY(w->eCancel->isEnabled());
    // Cancel has to put back the stored text, here the empty memo, and must do so without the
    // question about saving.
    w->eCancel->trigger();
    QCOMPARE(stateWord(*w), QString());
    QCOMPARE(w->Memo->text(), QString());
    QVERIFY(m_messages->texts().count(Question) == 0);
}

// Each row is one way to leave a changed record, the answer prepared for the question, and what
// must follow in the window and in the table.
void tst_CustomerWindow::leavingAnEditedRecord_data()
{
    // A fourth value, "close-refused", closes as well, but with the name emptied so that the save
    // is refused.
    QTest::addColumn<QString>("how");      // "move", "page", "close"
    QTest::addColumn<int>("answer");       // MsgAnswer to the question
    QTest::addColumn<bool>("serverLost");
    QTest::addColumn<bool>("asked");
    // Whether the window got away from the record; false means that it is still there with its
    // edit.
    QTest::addColumn<bool>("left");
    QTest::addColumn<QString>("storedName");
    QTest::newRow("next record, No discards") << "move" << int(MsgAnswer::No) << false << true << true << "喫茶ポプラ";
    QTest::newRow("next record, Yes saves") << "move" << int(MsgAnswer::Yes) << false << true << true << "喫茶ポプラ本店";
    QTest::newRow("list page, No discards") << "page" << int(MsgAnswer::No) << false << true << true << "喫茶ポプラ";
    QTest::newRow("close, Yes saves") << "close" << int(MsgAnswer::Yes) << false << true << true << "喫茶ポプラ本店";
    // Yes starts a save, the save is refused for the empty name, and the window must stay open
    // with the edit instead of losing it.
    QTest::newRow("close, Yes with a refused save stays") << "close-refused" << int(MsgAnswer::Yes) << false << true << false
                                                          << "喫茶ポプラ";
    // Yes is prepared but must not be used: no question comes, the window closes and the stored
    // name is the old one.
    QTest::newRow("close after the server was lost: no question") << "close" << int(MsgAnswer::Yes) << true << false << true
                                                                  << "喫茶ポプラ";
}

// Changes the name of the first of two customers, leaves it in the way the row says, and then
// checks the question, the state word and the stored name.
void tst_CustomerWindow::leavingAnEditedRecord()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, serverLost);
    QFETCH(bool, asked);
    QFETCH(bool, left);
    QFETCH(QString, storedName);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 first = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"));
    addCustomer(t.db(), QStringLiteral("B1"), QStringLiteral("食堂あおば"));
    connect(t);
    auto w = open();
    // The name is typed on the detail page, which has to be in front for the box to take the
    // focus.
    w->PageControl1->setCurrentWidget(w->DetailPage);
    // An emptied name makes the save refuse.
    type(w->CustomerName, how == u"close-refused" ? QString() : QStringLiteral("喫茶ポプラ本店"));
    QCOMPARE(stateWord(*w), QStringLiteral("変更"));
    // Set after the typing, so that the edit has begun as usual and the flag affects just the
    // leaving.
    m_dm->flags.ServerLost = serverLost;
    m_messages->answer(MsgAnswer(answer));

    if (how == u"move") {
        w->eNext->trigger();
        // Records count from 0, so the move from the first customer ends on 1.
        QCOMPARE(w->DBGrid1->currentRecord(), left ? 1 : 0);
    } else if (how == u"page") {
        w->PageControl1->setCurrentWidget(w->ListPage);
        // When the record may not be left, the page change has to be undone and the detail page
        // shown again.
        QCOMPARE(w->PageControl1->currentWidget(), left ? w->ListPage : w->DetailPage);
    } else {
        w->close();
        QCOMPARE(w->isVisible(), !left);
    }
    QCOMPARE(m_messages->texts().contains(Question), asked);
    if (how == u"close-refused")
        QCOMPARE(m_messages->last(), QStringLiteral("得意先名は必須項目です 。"));
    // The state word is not compared after a lost server, as these rows lay down nothing for it.
    if (!serverLost)
        QCOMPARE(stateWord(*w), left ? QString() : QStringLiteral("変更"));
    QCOMPARE(LoadCustomer(t.db(), first)->CustomerName, storedName);
}

// Fifteen digits in 開始掛残高 are more than money holds: refused with a message when the box is
// left, and the balance shown and saved is the one it had.
void tst_CustomerWindow::startingBalanceBeyondMoneyIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    CustomerRow r = NewCustomer(ReadFoundInfo(t.db()));
    r.CustomerNo = QStringLiteral("A1");
    r.CustomerName = QStringLiteral("喫茶ポプラ");
    // A balance other than zero tells a restored value from a box that was merely cleared.
    r.FirstClaim = Currency::fromYen(5000);
    SaveCustomer(t.db(), r);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->PageControl1->setCurrentWidget(w->DetailPage);
    // Found by type and object name; if either changes, the pointer is null and the next line ends
    // the test.
    auto *balance = w->findChild<MoneyEdit *>(QStringLiteral("FirstClaim"));
    QVERIFY(balance);
    QCOMPARE(balance->text(), QStringLiteral("5,000"));
    type(balance, QStringLiteral("999999999999999"));
    // Typing in the name moves the focus out of the balance box, and that is what brings up the
    // refusal. It also gives the save below a change of its own.
    type(w->CustomerName, QStringLiteral("喫茶ポプラ本店"));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("「開始掛残高」に無効な数値が入力されました。")});
    QCOMPARE(balance->text(), QStringLiteral("5,000"));
    QCOMPARE(balance->value(), Currency::fromYen(5000));
    m_messages->clear();
    w->ePost->trigger();
    // The refused figure leaves nothing behind: the save goes through without another message.
    QCOMPARE(m_messages->texts(), QStringList());
    const CustomerRow stored = *LoadCustomer(t.db(), r.ID);
    QCOMPARE(stored.CustomerName, QStringLiteral("喫茶ポプラ本店"));
    QCOMPARE(stored.FirstClaim, Currency::fromYen(5000));
}

// Opens the register with a login that cannot write and checks that the window shows 参照, disables
// the writing actions and keeps its data.
void tst_CustomerWindow::referenceModeWithoutWriteRight()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"));
    const ReadOnlyUser reader(t);
    // A non-empty reason means that there is no such login here, so the test is skipped and not
    // failed.
    if (!reader.why().isEmpty())
        QSKIP(qPrintable(reader.why()));
    connect(t, reader.user(), reader.password());
    {
        auto w = open();
        QCOMPARE(stateWord(*w), QStringLiteral("参照"));
        for (QAction *a : {w->eAdd, w->ePost, w->eCancel, w->eDelete})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        // Printing reads and does not write, so it stays available.
        QVERIFY(w->ePrint->isEnabled());
        QVERIFY(w->CustomerName->isReadOnly());
        QVERIFY(!w->Fix_0->isEnabled());
        // Nothing the user does starts an edit.
        Q_EMIT w->CustomerName->textEdited(QStringLiteral("x"));
        QCOMPARE(w->CustomerName->text(), QStringLiteral("喫茶ポプラ"));
        QCOMPARE(stateWord(*w), QStringLiteral("参照"));
        w->close();
        QVERIFY(!m_messages->texts().contains(Question));
    }
    // Ends the session while the login and the database still exist; both are locals here and
    // would be gone before cleanup resets m_dm. The inner block has closed the window first.
    m_dm->disconnect();
}

// Takes one window through four cases: a customer in use, one that may go, a failing in-use test
// and an empty register. Messages are cleared in between, so that each comparison sees those of
// its own case.
void tst_CustomerWindow::deleteGuards()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 used = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"));
    const qint64 free = addCustomer(t.db(), QStringLiteral("B1"), QStringLiteral("食堂あおば"));
    // One row naming the customer is enough to count as use. Parameters are bound from 0.
    DbQuery(t.db(), QStringLiteral("INSERT INTO SaleMast (CustomerID) VALUES (?)")).bind(0, used).exec();
    connect(t);
    auto w = open();

    // A customer a sales slip names stays, without the question.
    w->eDelete->trigger();
    QCOMPARE(m_messages->texts(), QStringList{InUse});
    QCOMPARE(w->DBGrid1->recordCount(), 2);

    // The other one goes after Yes.
    m_messages->clear();
    // The refused customer is still the current one, so the test moves on to the second.
    w->eNext->trigger();
    m_messages->answer(MsgAnswer::Yes);
    w->eDelete->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("選択している得意先を削除します。よろしいですか？")});
    QCOMPARE(w->DBGrid1->recordCount(), 1);
    QVERIFY(!LoadCustomer(t.db(), free));

    // When the in-use test cannot answer, nothing is deleted and the question is not even asked.
    m_messages->clear();
    // Added behind the window's back, so the list has to be read again before locateKey can make
    // it current.
    const qint64 another = addCustomer(t.db(), QStringLiteral("C1"), QStringLiteral("酒場"));
    w->refreshList();
    QVERIFY(w->locateKey(another));
    // Without this table the in-use test ends in an error. An error must count as a reason not to
    // delete, not as "not used".
    t->exec(QStringLiteral("DROP TABLE MInnMast"));
    // With Yes prepared, a question asked by mistake would really delete the customer, and the
    // last check of this case would notice.
    m_messages->answer(MsgAnswer::Yes);
    w->eDelete->trigger();
    // The one message reports the failure, as the question is ruled out on the next line.
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY(!m_messages->texts().contains(QStringLiteral("選択している得意先を削除します。よろしいですか？")));
    QVERIFY(LoadCustomer(t.db(), another));

    // An empty register has nothing to delete or print.
    t->exec(QStringLiteral("DELETE FROM Customer"));
    w->refreshList();
    m_messages->clear();
    w->eDelete->trigger();
    w->ePrint->trigger();
    QCOMPARE(m_messages->texts(), (QStringList{QStringLiteral("削除するデータはありません。"), QStringLiteral("印刷するデータはありません。")}));
}

// Finds a customer by part of the telephone number, then picks it as a caller's dialog would, and
// ends with a pick where there is nothing to pick.
void tst_CustomerWindow::searchAndPick()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), QStringLiteral("011-222-3333"));
    const qint64 tokyo = addCustomer(t.db(), QStringLiteral("B1"), QStringLiteral("レストラン桜"), QStringLiteral("03-5555-6666"));
    addCustomer(t.db(), QStringLiteral("C1"), QStringLiteral("食堂あおば"), QStringLiteral("06-1234-5678"));
    connect(t);
    auto w = open();
    // Picking is off until EnablePick is called, as when the register is opened on its own.
    QVERIFY(!w->PickButton->isEnabled());

    // Of the three numbers only 03-5555-6666 contains 03, so the search must stop on the second
    // record, shown as 2/3(3).
    type(w->Edit1, QStringLiteral("03"));
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong(), tokyo);
    QCOMPARE(w->CustomerName->text(), QStringLiteral("レストラン桜"));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("2/3(3)"));

    w->EnablePick();
    QVERIFY(w->PickButton->isEnabled());
    w->PickButton->click();
    QCOMPARE(w->PickedCustomerID(), tokyo);
    // The pick closes the dialog as accepted and leaves the key to be read afterwards.
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QVERIFY(!w->isVisible());

    // On an empty register the pick closes without a customer.
    t->exec(QStringLiteral("DELETE FROM Customer"));
    // A second window, because the first was closed by its pick; this one reads the emptied table
    // when it opens.
    auto empty = open();
    empty->EnablePick();
    empty->PickButton->click();
    // 0 stands for no customer, the same ID that a record not yet saved has.
    QCOMPARE(empty->PickedCustomerID(), 0);
    QVERIFY(!empty->isVisible());
}

// A save reads the list again: the saved customer in its place by code with its terms' words, and
// what another seat changed meanwhile, row for row as a window opened afresh shows the list.
void tst_CustomerWindow::saveReadsTheListAfresh()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 first = addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"), QStringLiteral("011-222-3333"));
    const qint64 edited = addCustomer(t.db(), QStringLiteral("B1"), QStringLiteral("レストラン桜"));
    addCustomer(t.db(), QStringLiteral("C1"), QStringLiteral("食堂あおば"));
    connect(t);
    auto w = open();
    QVERIFY(w->locateKey(edited));

    // Another seat renames the first customer and adds one while this seat edits.
    MT_TRY(DbQuery(t.db(), QStringLiteral("UPDATE Customer SET CustomerName = ?, Address1 = NULL WHERE ID = ?"))
               .bind(0, QStringLiteral("喫茶ポプラ本店"))
               .bind(1, first)
               .exec());
    // B5 belongs between A1 and C1. The open window does not know it yet, so it can appear there
    // just by reading the list again.
    const qint64 added = addCustomer(t.db(), QStringLiteral("B5"), QStringLiteral("割烹みやび"));
    // This seat gives its customer a code that sorts it last, and sales on account.
    type(w->CustomerNo, QStringLiteral("D1"));
    w->Fix_0->setCurrentIndex(2);
    Q_EMIT w->Fix_0->activated(2);
    w->ePost->trigger();
    QCOMPARE(stateWord(*w), QString());

    // Turns each grid row into one string, the ID and then the displayed text of every column,
    // joined by bars. Two windows can then be compared row for row.
    const auto shown = [](TfmCustomer &window) {
        QStringList rows;
        const QAbstractItemModel *m = window.DBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells{QString::number(window.DBGrid1->value(r, QStringLiteral("ID")).toLongLong())};
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    };
    const QStringList list = shown(*w);
    // Three customers at the start and one from the other seat; the save changed a row and added
    // none.
    QCOMPARE(list.size(), 4);
    // The double bar asks for an empty cell after the name, in the row whose Address1 was set to
    // NULL.
    QVERIFY2(list[0].startsWith(QString::number(first) + QStringLiteral("|A1|喫茶ポプラ本店||")), qPrintable(list[0]));
    QVERIFY2(list[1].startsWith(QString::number(added) + QStringLiteral("|B5|割烹みやび|")), qPrintable(list[1]));
    const std::optional<CustomerRow> saved = LoadCustomer(t.db(), edited);
    QVERIFY(saved);
    // The closing day is shown as a word: 31 becomes 月末, and 20 would become 20日. It is taken from
    // the saved record, since the company's terms decide it.
    const QString closing = saved->Fix_1 == 31 ? QStringLiteral("月末") : QString::number(saved->Fix_1) + QStringLiteral("日");
    QVERIFY2(list[3].startsWith(QString::number(edited) + QStringLiteral("|D1|レストラン桜|")), qPrintable(list[3]));
    QVERIFY2(list[3].endsWith(QStringLiteral("|掛|") + closing), qPrintable(list[3]));
    // The current row follows the customer, not the position: code D1 moves it from second to
    // fourth, and the grid stays on it.
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong(), edited);
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("4/4(4)"));
    QCOMPARE(w->CustomerNo->text(), QStringLiteral("D1"));

    auto fresh = open();
    QCOMPARE(shown(*fresh), list);
}

void tst_CustomerWindow::listOrderWithNullCodes_data()
{
    // Customers whose code is NULL come first in the list, by ID, on both engines; PostgreSQL reads
    // a list without them along its index and must fall back to the list's own order with them.
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("nullAtOpen");     // codes made NULL before the window opens
    QTest::addColumn<int>("nullAfterOpen");  // codes made NULL by another seat before a refresh
    // With nothing in the list the test ends after comparing the empty orders.
    QTest::newRow("no customer") << 0 << 0 << 0;
    QTest::newRow("no NULL code") << 4 << 0 << 0;
    QTest::newRow("NULL codes at open") << 4 << 2 << 0;
    QTest::newRow("every code NULL") << 3 << 3 << 0;
    // Makes the change while the window is open, so that the refresh and not the opening has to
    // cope with the NULL.
    QTest::newRow("a NULL code after open") << 4 << 0 << 1;
}

// Compares the IDs in the grid with those the list's own SQL gives on the test's connection, once
// on opening and once after a refresh that must stay on a given customer.
void tst_CustomerWindow::listOrderWithNullCodes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, customers);
    QFETCH(int, nullAtOpen);
    QFETCH(int, nullAfterOpen);
    TestDatabase t(engine, TestSchema::Current);
    // Four codes and names, so a row of the data may ask for at most four customers.
    const QString codes[] = {QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1"), QStringLiteral("D1")};
    const QString names[] = {QStringLiteral("喫茶ポプラ"), QStringLiteral("レストラン桜"), QStringLiteral("食堂あおば"),
                             QStringLiteral("割烹みやび")};
    std::vector<qint64> ids;
    for (int i = 0; i < customers; ++i)
        ids.push_back(addCustomer(t.db(), codes[i], names[i]));
    // The last customers lose their codes, so that NULL sorts them before the others.
    const auto dropCodes = [&](int from, int count) {
        // Works on positions in ids, from the given start for count entries; a count of 0 changes
        // nothing.
        for (int i = from; i < from + count; ++i)
            MT_TRY(DbQuery(t.db(), QStringLiteral("UPDATE Customer SET CustomerNo = NULL WHERE ID = ?")).bind(0, ids[size_t(i)]).exec());
    };
    // With 4 customers and 2 NULL codes this starts at position 2, so C1 and D1 lose their codes.
    dropCodes(customers - nullAtOpen, nullAtOpen);
    const auto expected = [&t] {
        QList<qint64> order;
        // The first column of the list query is the ID, which is the value read in the loop.
        DbQuery q(t.db(), CustomerListSql());
        q.exec();
        while (q.next())
            order << q.int64(0);
        return order;
    };
    const auto shown = [](TfmCustomer &window) {
        QList<qint64> order;
        for (int r = 0; r < window.DBGrid1->recordCount(); ++r)
            order << window.DBGrid1->value(r, QStringLiteral("ID")).toLongLong();
        return order;
    };
    connect(t);
    auto w = open();
    QCOMPARE(shown(*w), expected());
    QCOMPARE(w->DBGrid1->recordCount(), customers);
    // There is no ids[0] to stay on when the register is empty.
    if (customers == 0)
        return;
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("1/%1(%1)").arg(customers));

    // Read again on the first customer by code, after another seat dropped codes.
    const qint64 kept = ids[0];
    // Takes the customers just before those already without a code: with 4, 0 and 1 it starts at
    // position 3 and D1 loses its code.
    dropCodes(customers - nullAtOpen - nullAfterOpen, nullAfterOpen);
    // The key given is the customer to stand on after the reading, wherever it ends up in the new
    // order.
    QVERIFY(w->refreshList(kept));
    const QList<qint64> now = expected();
    QCOMPARE(shown(*w), now);
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong(), kept);
    // With D1 now first, A1 stands at index 1 and the panel must read 2/4(4); with C1 and D1
    // without codes it reads 3/4(4).
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("%1/%2(%2)").arg(now.indexOf(kept) + 1).arg(customers));
}

void tst_CustomerWindow::postalCodeFillsTheAddress()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The code is stored without a hyphen, while the test types it once with and once without, and
    // both must find this row.
    t->exec(QStringLiteral("INSERT INTO ZipDic (ZipCode, Address0, Address1, Address2) VALUES ('1500001', '東京都', '渋谷区', '神宮前')"));
    addCustomer(t.db(), QStringLiteral("A1"), QStringLiteral("喫茶ポプラ"));
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->PageControl1->setCurrentWidget(w->DetailPage);

    // Leaving the box is what starts the lookup, so the focus is moved on to the second address
    // line after typing.
    const auto enterZip = [&](const QString &zip) {
        w->ZipCode->setFocus();
        type(w->ZipCode, zip);
        w->Address2->setFocus();
    };
    // An empty address is filled without a question.
    enterZip(QStringLiteral("150-0001"));
    QCOMPARE(w->Address0->text(), QStringLiteral("東京都"));
    // The last two parts of the dictionary row are joined in one box, 渋谷区 and 神宮前, and the
    // prefecture has a box of its own.
    QCOMPARE(w->Address1->text(), QStringLiteral("渋谷区神宮前"));
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(stateWord(*w), QStringLiteral("変更"));

    // Over an address it asks; No keeps it; an unknown code changes nothing.
    type(w->Address1, QStringLiteral("港区"));
    // The answer has to be ready first, as the question comes while enterZip moves the focus.
    m_messages->answer(MsgAnswer::No);
    enterZip(QStringLiteral("1500001"));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("住所を上書きしてよろしいですか？")});
    QCOMPARE(w->Address1->text(), QStringLiteral("港区"));
    enterZip(QStringLiteral("999-9999"));
    // Still the one message from before: an unknown code neither asks nor reports anything.
    QCOMPARE(m_messages->texts().size(), 1);
    QCOMPARE(w->Address1->text(), QStringLiteral("港区"));
    QVERIFY(w->SaveCustomer());
    // The prefecture was filled in by the lookup and not typed, so finding it in the table shows
    // that filled fields are saved too.
    QCOMPARE(LoadCustomer(t.db(), w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong())->Address0, QStringLiteral("東京都"));
}

// Opens the register by name through the registry, as the program does, and follows its report
// from being attached to being detached.
void tst_CustomerWindow::registeredWithItsReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Codes are padded to two digits, C01 to C41, so that their order as text is the order of the
    // numbers.
    for (int i = 1; i <= 41; ++i)
        addCustomer(t.db(), QStringLiteral("C%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("得意先%1").arg(i));
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    // The window reaches the print dialog through the services, so this has to be set before the
    // window is created.
    m_services->printDlg = &printDlg;
    WindowRegistry registry;
    RegisterMastersWindows(registry);
    m_services->registry = &registry;

    std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmCustomer"), *m_services, nullptr);
    // Proves the type of the created dialog, which the static casts below rely on.
    QVERIFY(qobject_cast<TfmCustomer *>(dialog.get()));
    // The payment-method and employee registers are there: their "…" buttons open them.
    QVERIFY(!static_cast<TfmCustomer *>(dialog.get())->HowtoButton->isHidden());
    QVERIFY(!static_cast<TfmCustomer *>(dialog.get())->EmpButton->isHidden());
    QVERIFY(printDlg.Reports().isAttached(CustomerListReportName));
    TPrevX canvas;
    // Draws the report on a canvas in memory, so its pages can be counted without a printer; 41
    // customers take two.
    QVERIFY(printDlg.Reports().run(CustomerListReportName, canvas, printDlg.Settings()));
    QCOMPARE(canvas.PageCount(), 2);
    dialog.reset();
    // The report belongs to the window: destroying the dialog must also take it off the print
    // dialog.
    QVERIFY(!printDlg.Reports().isAttached(CustomerListReportName));

    // Without a database there is no register to open.
    m_dm->disconnect();
    // With the session closed the registry returns null instead of a window.
    QVERIFY(!registry.createDialog(QStringLiteral("TfmCustomer"), *m_services, nullptr));
}

QTEST_MAIN(tst_CustomerWindow)
#include "tst_customerwindow.moc"
