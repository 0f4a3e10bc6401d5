// The goods register as a user meets it, a child window in a child area, offscreen with the
// message script, on SQLite and PostgreSQL: the order and filter kept in [Goods], the class list,
// the sale flag clicked in the list, leaving an edited sheet asks and saves with every check, the
// duplicate-number question, the delete guards, the report, closing the child window, and money
// typed or pasted taken exactly or refused whole.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/Goods.h"
#include "masters/ui/GoodsWindow.h"
#include "masters/ui/MoneyEdit.h"
#include "masters/ui/Registrations.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

class tst_GoodsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void orderFilterAndClasses();
    void saleFlagAndLeavingTheRow();
    void duplicateNumberQuestion();
    void deleteGuards();
    void reportAndClosing();
    void classMadeSinceTheWindowOpened();
    void moneyTakenExactlyOrRefusedWhole_data();
    void moneyTakenExactlyOrRefusedWhole();
    void registeredDateOfTheRecordShown();

private:
    void connect(TestDatabase &t);
    // The register as the main window opens it: through the registry, in a child area.
    TfmGoods *open();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
};

namespace {

const QString Question = QStringLiteral("編集中のデータを保存しますか？");

qint64 addSheet(Db &db, const QString &name, const QString &bunrui, int goodsNo, bool goods)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo, GoodsNo, GoodsFlg, Price, Genka, Taxation, TaxFlg) "
                                 "VALUES (?, ?, ?, ?, 11000000, 3300000, '課税', 1)"));
    q.bind(0, name).bind(1, bunrui);
    if (goodsNo)
        q.bind(2, goodsNo);
    else
        q.bind(2, Null);
    q.bind(3, goods).exec();
    return db.scalar(QStringLiteral("SELECT MAX(CostNo) FROM CostMast")).toLongLong();
}

void addClasses(Db &db)
{
    DbQuery c(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES (?, ?)"));
    c.bind(0, QStringLiteral("M1")).bind(1, QStringLiteral("和食")).exec();
    c.bind(0, QStringLiteral("M2")).bind(1, QStringLiteral("洋食")).exec();
}

QStringList shownNames(TfmGoods &w)
{
    QStringList out;
    for (int r = 0; r < w.DBGrid1->recordCount(); ++r)
        out << w.DBGrid1->model()->index(r, 4).data().toString();
    return out;
}

void choose(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

} // namespace

void tst_GoodsWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterMastersWindows(*m_registry);
    m_services->registry = m_registry.get();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1000, 700);
    m_area->show();
}

void tst_GoodsWindow::cleanup()
{
    m_area.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_GoodsWindow::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

TfmGoods *tst_GoodsWindow::open()
{
    QWidget *window = m_registry->createChild(QStringLiteral("TfmGoods"), *m_services, nullptr);
    auto *w = qobject_cast<TfmGoods *>(window);
    if (!w)
        return nullptr;
    QMdiSubWindow *sub = m_area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    m_area->setActiveSubWindow(sub);
    return w;
}

void tst_GoodsWindow::orderFilterAndClasses()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    addSheet(t.db(), QStringLiteral("焼魚"), QStringLiteral("M1"), 30, true);
    addSheet(t.db(), QStringLiteral("ハンバーグ"), QStringLiteral("M2"), 10, true);
    addSheet(t.db(), QStringLiteral("出汁"), QStringLiteral("M1"), 0, false);
    connect(t);
    m_dm->ini().writeInteger(QStringLiteral("Goods"), QStringLiteral("SortIndex"), 3);
    m_dm->ini().writeInteger(QStringLiteral("Goods"), QStringLiteral("OrderIndex"), 2);
    TfmGoods *w = open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("商品台帳"));
    // New goods and their recipes are handed over to the cost-sheet window.
    QVERIFY(w->eAdd->isVisible());
    QVERIFY(w->eEdit->isVisible());
    QVERIFY(w->eRefresh->isVisible());

    // The kept choices: goods-number order, products only.
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("商品番号順"));
    QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("販売商品"));
    QCOMPARE(shownNames(*w), (QStringList{QStringLiteral("ハンバーグ"), QStringLiteral("焼魚")}));
    QVERIFY(!w->ClassList->isVisible());
    // The net price and the cost rate of a price with tax.
    QCOMPARE(w->DBGrid1->model()->index(0, 8).data().toString(), QStringLiteral("33.0 %"));
    QCOMPARE(w->DBGrid1->model()->index(0, 6).data().toString(), QStringLiteral("1,100"));
    QCOMPARE(w->JunPrice->text(), QStringLiteral("1,000"));

    // One class at a time, by the class list.
    choose(w->ComboBox2, 0);
    choose(w->ComboBox1, 1);
    QVERIFY(w->ClassList->isVisible());
    QVERIFY(w->DBGrid1->isColumnHidden(2));
    QCOMPARE(w->ClassList->count(), 2);
    QCOMPARE(shownNames(*w), (QStringList{QStringLiteral("焼魚"), QStringLiteral("出汁")}));
    w->ClassList->setCurrentRow(1);
    Q_EMIT w->ClassList->itemClicked(w->ClassList->item(1));
    QCOMPARE(shownNames(*w), QStringList{QStringLiteral("ハンバーグ")});
    choose(w->ComboBox1, 0);
    QVERIFY(!w->ClassList->isVisible());
    QVERIFY(!w->DBGrid1->isColumnHidden(2));
    QCOMPARE(w->DBGrid1->recordCount(), 3);
}

void tst_GoodsWindow::saleFlagAndLeavingTheRow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    const qint64 fish = addSheet(t.db(), QStringLiteral("焼魚"), QStringLiteral("M1"), 0, false);
    const qint64 stock = addSheet(t.db(), QStringLiteral("出汁"), QString(), 0, false);
    addSheet(t.db(), QStringLiteral("ハンバーグ"), QStringLiteral("M2"), 7, true);
    connect(t);
    TfmGoods *w = open();
    QVERIFY(w);
    QCOMPARE(w->ComboBox1->currentIndex(), 0);

    // A click into the "販売" cell sets the flag and hands out the next number; nothing is stored.
    QCOMPARE(w->DBGrid1->currentRecord(), 0);
    Q_EMIT w->DBGrid1->cellReleased(0, 0);
    QCOMPARE(w->editState(), EditState::Edit);
    QVERIFY(w->session().current().GoodsFlg);
    QCOMPARE(w->session().current().GoodsNo, 8);
    QCOMPARE(w->GoodsNo->text(), QStringLiteral("8"));
    QCOMPARE(w->DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("8"));
    QVERIFY(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(fish)).isNull());

    // Moving to another row asks, and Yes saves with the checks.
    w->DBGrid1->setCurrentRecord(1);
    QCOMPARE(m_messages->last(), Question);
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(w->DBGrid1->currentRecord(), 1);
    QCOMPARE(w->session().current().CostNo, stock);
    QCOMPARE(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(fish)).toInt(), 8);

    // A sheet without a class: the save is refused and the list stays on it.
    Q_EMIT w->DBGrid1->cellReleased(1, 0);
    QCOMPARE(w->session().current().GoodsNo, 9);
    m_messages->clear();
    w->DBGrid1->setCurrentRecord(2);
    QCOMPARE(m_messages->texts(), (QStringList{Question, QStringLiteral("項目= 商品分類の値が必要です。")}));
    QCOMPARE(w->DBGrid1->currentRecord(), 1);
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(w->PageControl1->currentWidget(), w->DetailPage);
    QVERIFY(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(stock)).isNull());

    // No drops the edit; clicking the flag again clears it and keeps the number.
    m_messages->answer(MsgAnswer::No);
    w->PageControl1->setCurrentWidget(w->ListPage);
    w->DBGrid1->setCurrentRecord(0);
    QCOMPARE(w->editState(), EditState::Browse);
    Q_EMIT w->DBGrid1->cellReleased(0, 0);
    QVERIFY(!w->session().current().GoodsFlg);
    QCOMPARE(w->session().current().GoodsNo, 8);
    w->ePostExecute();
    QCOMPARE(t->scalar(QStringLiteral("SELECT GoodsFlg FROM CostMast WHERE CostNo = %1").arg(fish)).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(fish)).toInt(), 8);

    // The detail page's check box hands out a number too.
    w->DBGrid1->setCurrentRecord(0);
    w->GoodsFlg->click();
    QCOMPARE(w->session().current().GoodsNo, 8);
    w->eCancelExecute();
    w->DBGrid1->setCurrentRecord(1);
    w->GoodsFlg->click();
    QCOMPARE(w->session().current().GoodsNo, 10);
    w->eCancelExecute();
}

void tst_GoodsWindow::duplicateNumberQuestion()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    const qint64 fish = addSheet(t.db(), QStringLiteral("焼魚"), QStringLiteral("M1"), 5, true);
    addSheet(t.db(), QStringLiteral("ハンバーグ"), QStringLiteral("M2"), 7, true);
    connect(t);
    TfmGoods *w = open();
    QVERIFY(w);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    // A number exactly one other sheet carries: the question; No keeps the edit.
    w->GoodsNo->setText(QStringLiteral("7"));
    Q_EMIT w->GoodsNo->textEdited(QStringLiteral("7"));
    m_messages->answer(MsgAnswer::No);
    w->ePostExecute();
    QCOMPARE(m_messages->last(), QStringLiteral("重複した商品番号が存在します。よろしいですか。"));
    QCOMPARE(w->editState(), EditState::Edit);
    QCOMPARE(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(fish)).toInt(), 5);
    // Yes saves; SumTotal takes the material cost.
    w->Genka->setText(QStringLiteral("400"));
    Q_EMIT w->Genka->textEdited(QStringLiteral("400"));
    w->ePostExecute();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(fish)).toInt(), 7);
    QCOMPARE(DbValue::toMoney(t->scalar(QStringLiteral("SELECT SumTotal FROM CostMast WHERE CostNo = %1").arg(fish))),
             Currency::fromYen(400));
    // Its own number alone asks nothing.
    m_messages->clear();
    w->GoodsNo->setText(QStringLiteral("5"));
    Q_EMIT w->GoodsNo->textEdited(QStringLiteral("5"));
    w->ePostExecute();
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(fish)).toInt(), 5);
}

void tst_GoodsWindow::deleteGuards()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    const qint64 sold = addSheet(t.db(), QStringLiteral("焼魚"), QStringLiteral("M1"), 1, true);
    const qint64 part = addSheet(t.db(), QStringLiteral("出汁"), QStringLiteral("M1"), 0, false);
    const qint64 free = addSheet(t.db(), QStringLiteral("煮物"), QStringLiteral("M1"), 0, false);
    DbQuery(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo) VALUES (1, 1, ?)")).bind(0, sold).exec();
    DbQuery line(t.db(), QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, clsid) VALUES (?, ?, ?, ?)"));
    line.bind(0, sold).bind(1, 1).bind(2, part).bind(3, 2).exec();
    line.bind(0, free).bind(1, 1).bind(2, 900).bind(3, 1).exec();
    connect(t);
    TfmGoods *w = open();
    QVERIFY(w);

    w->eDeleteExecute();
    QCOMPARE(m_messages->last(), QStringLiteral("伝票で使用しているため削除できません。"));
    w->DBGrid1->setCurrentRecord(1);
    w->eDeleteExecute();
    QCOMPARE(m_messages->last(), QStringLiteral("材料調書で使用しているため削除できません。"));
    QCOMPARE(w->DBGrid1->recordCount(), 3);

    w->DBGrid1->setCurrentRecord(2);
    m_messages->answer(MsgAnswer::No);
    w->eDeleteExecute();
    QCOMPARE(m_messages->last(), QStringLiteral("削除してもよいですか？ 二度と復活することはできません。"));
    QCOMPARE(w->DBGrid1->recordCount(), 3);
    w->eDeleteExecute();
    QCOMPARE(w->DBGrid1->recordCount(), 2);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostMast WHERE CostNo = %1").arg(free)).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostDetl WHERE CostNo = %1").arg(free)).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostDetl")).toInt(), 1);

    // An empty list has nothing to delete.
    choose(w->ComboBox1, 1);
    w->ClassList->setCurrentRow(1);
    Q_EMIT w->ClassList->itemClicked(w->ClassList->item(1));
    QCOMPARE(w->DBGrid1->recordCount(), 0);
    w->eDeleteExecute();
    QCOMPARE(m_messages->last(), QStringLiteral("削除すデータはありません。"));
}

void tst_GoodsWindow::reportAndClosing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    for (int i = 1; i <= 41; ++i)
        addSheet(t.db(), QStringLiteral("商品%1").arg(i), QStringLiteral("M1"), i, true);
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    QPointer<TfmGoods> w = open();
    QVERIFY(w);
    QVERIFY(printDlg.Reports().isAttached(GoodsListReportName));
    choose(w->ComboBox1, 3);
    TPrevX canvas;
    QVERIFY(printDlg.Reports().run(GoodsListReportName, canvas, printDlg.Settings()));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, QStringLiteral("販売商品一覧表"));
    // Printing is offered on the list page only.
    w->PageControl1->setCurrentWidget(w->DetailPage);
    QVERIFY(!w->ePrint->isEnabled());
    w->PageControl1->setCurrentWidget(w->ListPage);
    QVERIFY(w->ePrint->isEnabled());

    // Closing with an edit asks; the choices are kept; the child window goes with the register.
    Q_EMIT w->DBGrid1->cellReleased(0, 0);
    QCOMPARE(w->editState(), EditState::Edit);
    m_messages->answer(MsgAnswer::No);
    QPointer<QMdiSubWindow> sub = m_area->subWindowList().value(0);
    QVERIFY(sub);
    w->eExit->trigger();
    QCOMPARE(m_messages->last(), Question);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!sub);
    QVERIFY(!w);
    QCOMPARE(m_dm->ini().readInteger(QStringLiteral("Goods"), QStringLiteral("SortIndex"), -1), 3);
    QCOMPARE(m_dm->ini().readInteger(QStringLiteral("Goods"), QStringLiteral("OrderIndex"), -1), 0);
    QVERIFY(!printDlg.Reports().isAttached(GoodsListReportName));
}

// A class made (and a sheet given it) while the register is open: the sheet's 商品分類 box shows
// the class by its name, and the list names it too.
void tst_GoodsWindow::classMadeSinceTheWindowOpened()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    addSheet(t.db(), QStringLiteral("焼魚"), QStringLiteral("M1"), 30, true);
    connect(t);
    TfmGoods *w = open();
    QVERIFY(w);
    QCOMPARE(w->BunruiNo->count(), 2);
    t->exec(QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('M3', '中華')"));
    addSheet(t.db(), QStringLiteral("麻婆豆腐"), QStringLiteral("M3"), 40, true);
    w->eRefresh->trigger();
    QCOMPARE(shownNames(*w), (QStringList{QStringLiteral("焼魚"), QStringLiteral("麻婆豆腐")}));
    w->DBGrid1->setCurrentRecord(1);
    QCOMPARE(w->session().current().CostName, QStringLiteral("麻婆豆腐"));
    QCOMPARE(w->BunruiNo->currentText(), QStringLiteral("中華"));
    QCOMPARE(w->DBGrid1->model()->index(1, 2).data().toString(), QStringLiteral("中華"));
    w->DBGrid1->setCurrentRecord(0);
    QCOMPARE(w->BunruiNo->currentText(), QStringLiteral("和食"));
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_GoodsWindow::moneyTakenExactlyOrRefusedWhole_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("reason"); // empty: taken as typed
    QTest::addColumn<qint64>("stored");  // yen of the box's column after the save
    const auto no = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Integer); };
    QTest::newRow("材料原価 1234.5") << "Genka" << "1234.5" << false << no(".") << qint64(330);
    QTest::newRow("材料原価 1234.5 pasted") << "Genka" << "1234.5" << true << no(".") << qint64(330);
    QTest::newRow("販売価格 98.5") << "Price" << "98.5" << false << no(".") << qint64(1100);
    QTest::newRow("材料原価 1,234") << "Genka" << "1,234" << false << no(",") << qint64(330);
    QTest::newRow("材料原価 full-width") << "Genka" << "１２３４" << false << no("１") << qint64(330);
    QTest::newRow("材料原価 17 digits") << "Genka" << "12345678901234567" << false << LengthRefusalText(16) << qint64(330);
    QTest::newRow("材料原価 17 digits pasted") << "Genka" << "12345678901234567" << true << LengthRefusalText(16) << qint64(330);
    QTest::newRow("材料原価 1234") << "Genka" << "1234" << false << "" << qint64(1234);
    QTest::newRow("販売価格 98 pasted") << "Price" << "98" << true << "" << qint64(98);
}

// A money box of whole yen (商品台帳's 材料原価 and 販売価格) takes a figure exactly as typed, or
// refuses it whole with the reason: it never takes part of it (1234.5 as 12345). The save while the
// box still holds it is refused and stores nothing; Enter says it and keeps the text; leaving the
// box says it and shows the value held; the save then stores that value.
void tst_GoodsWindow::moneyTakenExactlyOrRefusedWhole()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, box);
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, reason);
    QFETCH(qint64, stored);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    const qint64 fish = addSheet(t.db(), QStringLiteral("焼魚"), QStringLiteral("M1"), 5, true); // 1100 / 330
    connect(t);
    TfmGoods *w = open();
    QVERIFY(w);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    auto *edit = w->findChild<MoneyEdit *>(box);
    QVERIFY(edit);
    const Currency before = edit->value();
    const QString caption = edit->accessibleName();
    QApplication::setActiveWindow(m_area.get());
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    if (pasted) {
        QApplication::clipboard()->setText(input);
        edit->paste();
    } else {
        for (QChar c : input) // key by key, as a keyboard or an input method delivers them
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    const auto storedYen = [&] {
        return DbValue::toMoney(t->scalar(QStringLiteral("SELECT %1 FROM CostMast WHERE CostNo = %2").arg(box).arg(fish)));
    };
    // Kept whole as typed.
    QCOMPARE(edit->text(), input);
    QCOMPARE(TextRuleRefusal(edit), reason);
    if (reason.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(w->SaveGoods());
        QCOMPARE(m_messages->texts(), QStringList());
        QCOMPARE(storedYen(), Currency::fromYen(stored));
        return;
    }
    const QString message = TypedRefusalMessage(caption, input, reason);
    QCOMPARE(edit->value(), before);
    // 保存 from the tool bar with the text still in the box: refused, nothing stored.
    QVERIFY(!w->SaveGoods());
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(storedYen(), before);
    QCOMPARE(edit->text(), input);
    // Enter: said again, the text stays to be corrected.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(m_messages->texts(), (QStringList{message, message}));
    QCOMPARE(edit->text(), input);
    // Left: said again, the value held comes back; the save stores it.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    QCOMPARE(m_messages->texts(), (QStringList{message, message, message}));
    QCOMPARE(edit->value(), before);
    QCOMPARE(TextRuleRefusal(edit), QString());
    m_messages->clear();
    if (w->editState() != EditState::Browse)
        QVERIFY(w->SaveGoods());
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(storedYen(), Currency::fromYen(stored));
}

QTEST_MAIN(tst_GoodsWindow)
#include "tst_goodswindow.moc"

// 登録月日 with the focus left in it while the previous record is shown: the box shows that
// record's own date; a date typed there and refused goes back to it (never to the date of the
// record shown when the focus came), and nothing but a date taken is saved.
void tst_GoodsWindow::registeredDateOfTheRecordShown()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addClasses(t.db());
    const qint64 fish = addSheet(t.db(), QStringLiteral("焼魚"), QStringLiteral("M1"), 1, true);
    const qint64 steak = addSheet(t.db(), QStringLiteral("ハンバーグ"), QStringLiteral("M2"), 2, true);
    const QDate fishDate(2025, 6, 30), steakDate(2026, 12, 15);
    DbQuery set(t.db(), QStringLiteral("UPDATE CostMast SET TourokuDate = ? WHERE CostNo = ?"));
    set.bind(0, fishDate).bind(1, fish).exec();
    set.bind(0, steakDate).bind(1, steak).exec();
    connect(t);
    TfmGoods *w = open();
    QVERIFY(w);
    int steakRow = -1;
    for (int r = 0; r < w->DBGrid1->recordCount(); ++r) {
        w->DBGrid1->setCurrentRecord(r);
        if (w->session().current().CostNo == steak)
            steakRow = r;
    }
    QVERIFY(steakRow >= 0);
    w->DBGrid1->setCurrentRecord(steakRow);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    QApplication::setActiveWindow(w->window());
    w->TourokuDate->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w->TourokuDate->hasFocus());
    QCOMPARE(w->TourokuDate->date(), steakDate);
    // The other record comes while the focus stays in the box.
    w->DBGrid1->setCurrentRecord(steakRow == 0 ? 1 : 0);
    QCOMPARE(w->session().current().CostNo, fish);
    QCOMPARE(w->TourokuDate->date(), fishDate);
    QVERIFY(w->TourokuDate->hasFocus());
    m_messages->clear();
    for (const QString &typed : {QStringLiteral("20250230"), QStringLiteral("2025\t13")}) {
        // Enter goes on to the next field: the box is come back to for the next date.
        w->TourokuDate->setFocus(Qt::TabFocusReason);
        QVERIFY(w->TourokuDate->hasFocus());
        for (const QChar c : typed) {
            if (c == u'\t')
                QTest::keyClick(w->TourokuDate, Qt::Key_Tab);
            else
                QTest::keyClicks(w->TourokuDate, QString(c));
        }
        QTest::keyClick(w->TourokuDate, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(w->TourokuDate->date(), fishDate);
        QCOMPARE(w->TourokuDate->text(), QStringLiteral("2025/06/30"));
        QCOMPARE(w->session().current().TourokuDate, fishDate);
    }
    QCOMPARE(m_messages->texts(), (QStringList{QStringLiteral("2025/02/30 という日付はありません。正しい日付を入力してください。"),
                                               QStringLiteral("2025/13 という年月はありません。正しい日付を入力してください。")}));
    w->ePostExecute();
    {
        DbQuery q(t.db(), QStringLiteral("SELECT CostNo, TourokuDate FROM CostMast ORDER BY CostNo"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.date(1), fishDate);
        QVERIFY(q.next());
        QCOMPARE(q.date(1), steakDate);
    }
    // A date typed and taken is the one saved.
    w->TourokuDate->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w->TourokuDate, QStringLiteral("20250701"));
    QCOMPARE(w->editState(), EditState::Browse); // not taken yet
    w->ePostExecute();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT TourokuDate FROM CostMast WHERE CostNo = %1").arg(fish)).toDate(), QDate(2025, 7, 1));
}
