// The code-register dialog as a user meets it, offscreen with the message script, on SQLite and
// PostgreSQL: one class made for every member and registered under its window class, typing into
// the grid (codes take upper-case letters, digits and "-" only), a used code's cell refused,
// leaving a row saves it with its guards, closing with an edited row asks, the fixed payment
// methods, and reference mode without the write right.
#include "GridTyping.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/CodeRegister.h"
#include "masters/ui/CodeRegisterWindow.h"
#include "masters/ui/RegisterWindow.h"
#include "masters/ui/Registrations.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/TextRules.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

class tst_CodeRegisterWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void registeredForEveryMember();
    void typingAndSaving();
    void usedCodeCellRefused();
    void refusedCellStopsTheWork_data();
    void refusedCellStopsTheWork();
    void leavingARowSavesIt();
    void closingAsksAboutAnEditedRow();
    void payMethods();
    void referenceModeWithoutWriteRight();

private:
    void connect(TestDatabase &t, const QString &user = QString(), const QString &password = QString());
    std::unique_ptr<TfmCodeRegister> open(const char *windowClass);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

QString stateWord(TfmCodeRegister &w)
{
    return w.StatusBar1->Panel[3]->text();
}

// Opens the cell's editor and types the text, as the keyboard would; then the editor closes.
bool type(TfmCodeRegister &w, int row, int col, const QString &text)
{
    StringGrid *grid = w.DBGridEx1;
    if (!grid->editCell(TfmCodeRegister::gridRow(row), col))
        return false;
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    if (!editor)
        return false;
    editor->selectAll();
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // A text the cell refuses stays in its open editor, with the reason.
    (void)grid->commitEditor();
    return true;
}

void addClasses(Db &db)
{
    DbQuery q(db, QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES (?, ?)"));
    q.bind(0, QStringLiteral("A01")).bind(1, QStringLiteral("喫茶")).exec();
    q.bind(0, QStringLiteral("B01")).bind(1, QStringLiteral("食堂")).exec();
}

} // namespace

void tst_CodeRegisterWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_CodeRegisterWindow::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_CodeRegisterWindow::connect(TestDatabase &t, const QString &user, const QString &password)
{
    PointSessionAt(*m_dm, t, user, password);
    QVERIFY(m_dm->connectDatabase());
}

std::unique_ptr<TfmCodeRegister> tst_CodeRegisterWindow::open(const char *windowClass)
{
    auto w = std::make_unique<TfmCodeRegister>(*m_services, *FindCodeMember(QString::fromLatin1(windowClass)));
    w->show();
    w->activateWindow();
    return w;
}

void tst_CodeRegisterWindow::registeredForEveryMember()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    WindowRegistry registry;
    RegisterMastersWindows(registry);
    m_services->registry = &registry;

    for (const CodeMember &m : CodeMembers()) {
        std::unique_ptr<QDialog> dialog = registry.createDialog(m.windowClass, *m_services, nullptr);
        auto *w = qobject_cast<TfmCodeRegister *>(dialog.get());
        QVERIFY2(w, qPrintable(m.windowClass));
        QCOMPARE(w->windowTitle(), m.caption);
        QCOMPARE(w->Btn_Print->isVisible(), !m.reportName.isEmpty());
        QCOMPARE(w->Btn_Add->isVisible(), !m.fixedRows);
        QCOMPARE(w->DBGridEx1->cellText(0, w->keyCol()), m.pages[0].keyTitle);
        if (!m.reportName.isEmpty())
            QVERIFY2(printDlg.Reports().isAttached(m.reportName), qPrintable(m.reportName));
    }
    // The preset of an opener picks the page.
    std::unique_ptr<QDialog> food = registry.createDialog(QStringLiteral("TfmClsFood"), *m_services, nullptr);
    registry.applyPreset(QStringLiteral("TfmClsFood"), food.get(), 2);
    auto *w = static_cast<TfmCodeRegister *>(food.get());
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("材料保管庫"));
    QCOMPARE(w->codes().page(), 2);
    QCOMPARE(w->DBGridEx1->cellText(0, w->textCol()), QStringLiteral("材料保管庫"));
    food.reset();

    // The report of a register runs while it is open; an empty register offers nothing to print.
    {
        std::unique_ptr<QDialog> custom = registry.createDialog(QStringLiteral("TfmClsCustom"), *m_services, nullptr);
        TPrevX canvas;
        QVERIFY(printDlg.Reports().run(QStringLiteral("普通紙Ａ４（得意先分類）"), canvas, printDlg.Settings()));
        QCOMPARE(canvas.PageCount(), 1);
        std::unique_ptr<QDialog> supplier = registry.createDialog(QStringLiteral("TfmClsSiire"), *m_services, nullptr);
        static_cast<TfmCodeRegister *>(supplier.get())->Btn_PrintClick();
        QCOMPARE(m_messages->last(), QStringLiteral("印刷するデータはありません。"));
    }
    QVERIFY(!printDlg.Reports().isAttached(QStringLiteral("普通紙Ａ４（得意先分類）")));

    m_dm->disconnect();
    QVERIFY(!registry.createDialog(QStringLiteral("TfmClsEmp"), *m_services, nullptr));
}

void tst_CodeRegisterWindow::typingAndSaving()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    auto w = open("TfmClsCustom");
    // An empty register shows one line to type into.
    QCOMPARE(w->DBGridEx1->rowCount(), 2);
    QCOMPARE(stateWord(*w), QString());
    QVERIFY(!w->Btn_Post->isEnabled());

    w->Btn_AddClick();
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QVERIFY(w->Btn_Post->isEnabled());
    // Lower-case letters and other characters never reach a code: the code typed with them is
    // refused whole with the reason, never kept as another code made of the rest (1-C).
    QVERIFY(type(*w, 0, w->keyCol(), QStringLiteral("a1-b:C")));
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->texts().first().contains(CharacterRefusalText(QStringLiteral("a"), KeyFilters::UpperAlnumHyphen)),
             qPrintable(m_messages->texts().first()));
    QCOMPARE(w->DBGridEx1->cellText(1, w->keyCol()), QString());
    m_messages->clear();
    QVERIFY(type(*w, 0, w->keyCol(), QStringLiteral("1-C")));
    QCOMPARE(w->DBGridEx1->cellText(1, w->keyCol()), QStringLiteral("1-C"));
    QVERIFY(type(*w, 0, w->textCol(), QStringLiteral("喫茶店")));
    w->Btn_PostClick();
    QCOMPARE(stateWord(*w), QString());
    QCOMPARE(t->scalar(QStringLiteral("SELECT ClsName FROM ClsCusto WHERE Code = '1-C'")).toString(), QStringLiteral("喫茶店"));
    QCOMPARE(w->StatusBar1->Panel[1]->text(), QStringLiteral("1/1(1)"));

    // Typing into the empty line of an empty page adds the row.
    auto unit = open("TfmClsSaleNote");
    QVERIFY(type(*unit, 0, unit->keyCol(), QStringLiteral("本日のおすすめ")));
    QCOMPARE(stateWord(*unit), QStringLiteral("新規"));
    unit->Btn_PostClick();
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleNote WHERE SalesNote = '本日のおすすめ'")).toLongLong(), 1);
    unit->close();
}

void tst_CodeRegisterWindow::refusedCellStopsTheWork_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("登録") << "save";
    QTest::newRow("click on another cell, then 登録") << "click";
    QTest::newRow("close") << "close";
    QTest::newRow("another page") << "page";
}

// A code typed with a lower-case letter over a class's code whose name was just changed: 登録, the
// close and another page are refused with the reason, once; nothing is stored (never the old code
// with the new name); the editor stays open with the text; corrected, 登録 stores it.
void tst_CodeRegisterWindow::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, way);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("INSERT INTO ClsFoods1 (Code, ClsName) VALUES ('A01', '肉類')"));
    t->exec(QStringLiteral("INSERT INTO ClsFoods1 (Code, ClsName) VALUES ('B01', '野菜')"));
    connect(t);
    auto w = open("TfmClsFood");
    QVERIFY(type(*w, 0, w->textCol(), QStringLiteral("喫茶・カフェ")));
    QCOMPARE(stateWord(*w), QStringLiteral("変更"));
    StringGrid *grid = w->DBGridEx1;
    const int row = TfmCodeRegister::gridRow(0);
    const int page = w->ComboBox1->currentIndex();
    const QString held = grid->cellText(row, w->keyCol());
    const QStringList before = DumpDatabase(t.db());
    QLineEdit *line = TypeIntoCell(grid, row, w->keyCol(), QStringLiteral("a01"));
    QVERIFY(line);
    m_messages->clear();
    if (way == u"save") {
        w->Btn_PostClick();
    } else if (way == u"click") {
        ClickCell(grid, row + 1, w->textCol());
        w->Btn_PostClick();
    } else if (way == u"close") {
        w->close();
    } else {
        w->ComboBox1Select(page + 1);
    }
    const QString message = TypedRefusalMessage(grid->columnSpec(w->keyCol()).title, QStringLiteral("a01"),
                                                CharacterRefusalText(QStringLiteral("a"), KeyFilters::UpperAlnumHyphen), 1);
    QTRY_COMPARE(m_messages->texts(), QStringList{message});
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(DumpDatabase(t.db()), before);
    QVERIFY(w->isVisible());
    QCOMPARE(w->ComboBox1->currentIndex(), page);
    QVERIFY(grid->openEditor());
    QCOMPARE(line->text(), QStringLiteral("a01"));
    QCOMPARE(grid->cellText(row, w->keyCol()), held);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("C01"));
    m_messages->clear();
    w->Btn_PostClick();
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(DumpDatabase(t.db()) != before);
}

void tst_CodeRegisterWindow::usedCodeCellRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerNo, ClsCode) VALUES ('C1', 'A01')"));
    connect(t);
    auto w = open("TfmClsCustom");
    QCOMPARE(w->codes().row(0).key, QStringLiteral("A01"));

    // Typing into its code says why nothing is taken.
    w->DBGridEx1->setCurrentCell(1, w->keyCol());
    QVERIFY(m_messages->texts().isEmpty());
    QTest::keyClick(w->DBGridEx1, Qt::Key_X, Qt::ShiftModifier);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("伝票で使用しているため削除できません。")});
    QVERIFY(!w->DBGridEx1->isEditing());
    QCOMPARE(w->DBGridEx1->cellText(1, w->keyCol()), QStringLiteral("A01"));
    QCOMPARE(stateWord(*w), QString());
    // Its name can be changed, and the unused class's code too.
    QVERIFY(type(*w, 0, w->textCol(), QStringLiteral("喫茶・カフェ")));
    QCOMPARE(stateWord(*w), QStringLiteral("変更"));
    w->Btn_PostClick();
    QCOMPARE(t->scalar(QStringLiteral("SELECT ClsName FROM ClsCusto WHERE Code = 'A01'")).toString(), QStringLiteral("喫茶・カフェ"));
    QVERIFY(w->DBGridEx1->editCell(2, w->keyCol()));
    QVERIFY(w->DBGridEx1->commitEditor());

    // Deleting it: the question, then the refusal.
    m_messages->clear();
    w->DBGridEx1->setCurrentCell(1, w->keyCol());
    w->Btn_DelClick();
    QCOMPARE(m_messages->texts(), (QStringList{QStringLiteral("レコードを削除してもよいですか？"),
                                               QStringLiteral("伝票で使用しているため削除できません。")}));
    QCOMPARE(w->codes().rowCount(), 2);
    // Ctrl+Delete in the grid asks the same; Cancel keeps the row.
    m_messages->clear();
    m_messages->answer(MsgAnswer::Cancel);
    w->DBGridEx1->setCurrentCell(2, w->keyCol());
    QTest::keyClick(w->DBGridEx1, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("レコードを削除してもよいですか？")});
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM ClsCusto")).toLongLong(), 2);
    QTest::keyClick(w->DBGridEx1, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM ClsCusto")).toLongLong(), 1);
    QCOMPARE(w->DBGridEx1->rowCount(), 2);
}

void tst_CodeRegisterWindow::leavingARowSavesIt()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    connect(t);
    auto w = open("TfmClsCustom");

    // A changed name is saved when the cursor goes to another row.
    QVERIFY(type(*w, 0, w->textCol(), QStringLiteral("カフェ")));
    w->DBGridEx1->setCurrentCell(2, w->textCol());
    QCOMPARE(stateWord(*w), QString());
    QCOMPARE(t->scalar(QStringLiteral("SELECT ClsName FROM ClsCusto WHERE Code = 'A01'")).toString(), QStringLiteral("カフェ"));

    // A new row without a code is refused and keeps the cursor.
    w->Btn_AddClick();
    QCOMPARE(w->DBGridEx1->currentRow(), 3);
    QVERIFY(type(*w, 2, w->textCol(), QStringLiteral("居酒屋")));
    w->DBGridEx1->setCurrentCell(1, w->textCol());
    QCOMPARE(m_messages->last(), QStringLiteral("コードが未入力です 。"));
    QCOMPARE(w->DBGridEx1->currentRow(), 3);
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM ClsCusto")).toLongLong(), 2);

    // Cancel drops it.
    w->Btn_CancelClick();
    QCOMPARE(w->codes().rowCount(), 2);
    QCOMPARE(w->DBGridEx1->rowCount(), 3);

    // Down on the last row adds one; left untouched, it goes again.
    w->DBGridEx1->setCurrentCell(2, w->keyCol());
    QTest::keyClick(w->DBGridEx1, Qt::Key_Down);
    QCOMPARE(w->codes().rowCount(), 3);
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    w->DBGridEx1->setCurrentCell(1, w->keyCol());
    QCOMPARE(w->codes().rowCount(), 2);
    QCOMPARE(stateWord(*w), QString());
}

void tst_CodeRegisterWindow::closingAsksAboutAnEditedRow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    {
        // No: nothing is saved and the dialog closes.
        auto w = open("TfmClsEmp");
        w->Btn_AddClick();
        QVERIFY(type(*w, 0, w->keyCol(), QStringLiteral("E1")));
        m_messages->answer(MsgAnswer::No);
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(m_messages->last(), SavePendingQuestion);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Employee")).toLongLong(), 0);
    }
    {
        // Yes with a refused save keeps the dialog open on the row; Yes again once it is right.
        auto w = open("TfmClsEmp");
        w->Btn_AddClick();
        QVERIFY(type(*w, 0, w->textCol(), QStringLiteral("山田")));
        m_messages->clear();
        m_messages->answer(MsgAnswer::Yes);
        w->close();
        QVERIFY(w->isVisible());
        QCOMPARE(m_messages->texts(), (QStringList{SavePendingQuestion, QStringLiteral("コードが未入力です 。")}));
        QVERIFY(type(*w, 0, w->keyCol(), QStringLiteral("E2")));
        m_messages->answer(MsgAnswer::Yes);
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(t->scalar(QStringLiteral("SELECT Name FROM Employee WHERE Code = 'E2'")).toString(), QStringLiteral("山田"));
    }
    {
        // An edit left on another page is asked about too, on its page.
        auto w = open("TfmClsCost");
        w->Btn_AddClick();
        QVERIFY(type(*w, 0, w->keyCol(), QStringLiteral("M1")));
        w->ComboBox1Select(1);
        QCOMPARE(stateWord(*w), QString());
        m_messages->clear();
        m_messages->answer(MsgAnswer::Yes);
        w->close();
        QCOMPARE(m_messages->texts(), QStringList{SavePendingQuestion});
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM ClsMenu WHERE BunruiNo = 'M1'")).toLongLong(), 1);
    }
}

void tst_CodeRegisterWindow::payMethods()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    connect(t);
    auto w = open("TfmClsHowto");
    QVERIFY(!w->Btn_Add->isVisible());
    QVERIFY(!w->Btn_Del->isVisible());
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("現金"));
    QCOMPARE(w->DBGridEx1->cellText(0, w->textCol()), QStringLiteral("内  訳"));
    QCOMPARE(w->DBGridEx1->rowCount(), 16);
    QCOMPARE(w->DBGridEx1->cellText(1, w->keyCol()), QStringLiteral("101"));

    w->ComboBox1Select(2);
    QCOMPARE(w->DBGridEx1->cellText(1, w->keyCol()), QStringLiteral("301"));
    QVERIFY(!w->DBGridEx1->editCell(1, w->keyCol()));
    QVERIFY(type(*w, 0, w->textCol(), QStringLiteral("振込手数料")));
    w->Btn_PostClick();
    QCOMPARE(t->scalar(QStringLiteral("SELECT HowtoName FROM HowToTo WHERE HowtoNo = 301")).toString(), QStringLiteral("振込手数料"));

    // Down past the last row adds nothing; Ctrl+Delete says why nothing goes.
    w->DBGridEx1->setCurrentCell(15, w->textCol());
    QTest::keyClick(w->DBGridEx1, Qt::Key_Down);
    QCOMPARE(w->codes().rowCount(), 15);
    m_messages->clear();
    QTest::keyClick(w->DBGridEx1, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("入出金区分は追加、削除はできません。")});
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM HowToTo")).toLongLong(), 75);
}

void tst_CodeRegisterWindow::referenceModeWithoutWriteRight()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    const ReadOnlyUser reader(t);
    if (!reader.why().isEmpty())
        QSKIP(qPrintable(reader.why()));
    connect(t, reader.user(), reader.password());
    {
        auto w = open("TfmClsCustom");
        QCOMPARE(stateWord(*w), QStringLiteral("参照"));
        QVERIFY(!w->Btn_Post->isEnabled());
        QVERIFY(!w->Btn_Cancel->isEnabled());
        QVERIFY(!w->DBGridEx1->editCell(1, w->textCol()));
        // Add and delete stay, and refuse with the write-rights message.
        QVERIFY(w->Btn_Add->isEnabled());
        w->Btn_AddClick();
        QCOMPARE(m_messages->last(), QStringLiteral("この操作を実行する権限がありません。"));
        w->Btn_DelClick();
        QCOMPARE(m_messages->last(), QStringLiteral("この操作を実行する権限がありません。"));
        QCOMPARE(w->codes().rowCount(), 2);
        w->close();
    }
    m_dm->disconnect();
}

QTEST_MAIN(tst_CodeRegisterWindow)
#include "tst_coderegisterwindow.moc"
