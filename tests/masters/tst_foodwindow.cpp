// The food register as a user meets it, offscreen with the message script, on SQLite and
// PostgreSQL: the list orders with the supplier list and the code search, the food search kept
// across suppliers until it is removed, a new food's defaults and the save rules (the name, the
// duplicate-code question), the where-used refusal and a delete with carry-forward rows, the
// price from the last purchase, the options renaming the code at once, and the report the print
// dialog runs.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/CompanyInfo.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/Food.h"
#include "masters/Supplier.h"
#include "masters/ui/MoneyEdit.h"
#include "masters/ui/Registrations.h"
#include "masters/ui/SearchFoodsWindow.h"
#include "masters/ui/TankaWindow.h"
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
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

class tst_FoodWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void listOrdersAndCodeSearch();
    void searchStaysUntilRemoved();
    void newFoodAndSaveRules();
    void refusedNumbersKeepTheValue_data();
    void refusedNumbersKeepTheValue();
    void refusedSaveShowsOneMessage();
    void deleteAndPriceFromLastPurchase();
    void optionsAndCompanySettings();
    void registeredWithItsReport();

private:
    void connect(TestDatabase &t);
    std::unique_ptr<TfmTanka> open();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

namespace {

const QString Tanka = QStringLiteral("Tanka");
const QString Whole = QStringLiteral("Whole");

qint64 addSupplier(Db &db, const QString &no, const QString &name, int rounding = 0)
{
    SupplierRow r = NewSupplier(ReadFoundInfo(db));
    r.SupplierNo = no;
    r.SupplierName = name;
    r.TaxFrac = rounding;
    SaveSupplier(db, r);
    return r.ID;
}

qint64 addFood(Db &db, const QString &no, const QString &name, qint64 supplier)
{
    FoodRow r = NewFood(int(supplier), false);
    r.FoodsNo = no;
    r.FoodsName = name;
    SaveFood(db, r);
    return r.ID;
}

QStringList names(TfmTanka &w)
{
    QStringList out;
    for (int r = 0; r < w.DBGrid1->recordCount(); ++r)
        out << w.DBGrid1->value(r, QStringLiteral("FoodsName")).toString();
    return out;
}

QString stateWord(TfmTanka &w)
{
    return w.StatusPanel[3]->text();
}

void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void pick(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Runs 絞込 with the dialog answered by `answer` once it is shown.
void search(TfmTanka &w, const std::function<void(TfmSearchFoods &)> &answer)
{
    QTimer::singleShot(0, &w, [answer] {
        if (auto *dialog = qobject_cast<TfmSearchFoods *>(QApplication::activeModalWidget()))
            answer(*dialog);
    });
    w.eSearch->trigger();
}

} // namespace

void tst_FoodWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_FoodWindow::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_FoodWindow::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

std::unique_ptr<TfmTanka> tst_FoodWindow::open()
{
    auto w = std::make_unique<TfmTanka>(*m_services);
    w->show();
    w->activateWindow();
    return w;
}

void tst_FoodWindow::listOrdersAndCodeSearch()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    const qint64 s2 = addSupplier(t.db(), QStringLiteral("S2"), QStringLiteral("魚河岸"));
    addFood(t.db(), QStringLiteral("B2"), QStringLiteral("玉ねぎ"), s1);
    addFood(t.db(), QStringLiteral("A1"), QStringLiteral("人参"), s1);
    const qint64 fish = addFood(t.db(), QStringLiteral("C3"), QStringLiteral("鯵"), s2);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(w->windowTitle(), QStringLiteral("材料台帳"));

    // 仕入先別: the first supplier's foods, the supplier list, no supplier column, no code search.
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("仕入先別"));
    QVERIFY(w->SupplierList->isVisible());
    QCOMPARE(w->SupplierList->currentItem()->text(), QStringLiteral("青果の丸十"));
    QVERIFY(w->DBGrid1->isColumnHidden(0));
    QVERIFY(!w->CodeSearch->isEnabled());
    QCOMPARE(names(*w).size(), 2);
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("1/2(2)"));
    w->SupplierList->setCurrentRow(1);
    QCOMPARE(names(*w), QStringList{QStringLiteral("鯵")});
    QCOMPARE(w->selectedSupplierID(), s2);

    // 材料番号順: every food, the supplier column, the code search; the order is kept.
    pick(w->ComboBox1, FoodListOrder::ByCode);
    QCOMPARE(m_dm->ini().readInteger(Tanka, QStringLiteral("SuppSort"), -1), 2);
    QVERIFY(!w->SupplierList->isVisible());
    QVERIFY(!w->DBGrid1->isColumnHidden(0));
    QCOMPARE(w->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("材料ID"));
    QCOMPARE(names(*w).size(), 3);
    QVERIFY(w->CodeSearch->isEnabled());

    // The code search goes to the food whose ID is typed and leaves the focus in the box.
    type(w->CodeSearch, QString::number(fish));
    QTest::keyClick(w->CodeSearch, Qt::Key_Return);
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong(), fish);
    QCOMPARE(w->FoodsName->text(), QStringLiteral("鯵"));
    QCOMPARE(QApplication::focusWidget(), w->CodeSearch);
    // A code nobody has leaves the list where it is.
    type(w->CodeSearch, QStringLiteral("99999"));
    QTest::keyClick(w->CodeSearch, Qt::Key_Return);
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong(), fish);

    // Back to 仕入先別: the code search is emptied and disabled.
    pick(w->ComboBox1, FoodListOrder::OfSupplier);
    QVERIFY(w->CodeSearch->text().isEmpty());
    QVERIFY(!w->CodeSearch->isEnabled());
    QVERIFY(w->DBGrid1->isColumnHidden(0));
    QCOMPARE(names(*w), QStringList{QStringLiteral("鯵")});
}

void tst_FoodWindow::searchStaysUntilRemoved()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    const qint64 s2 = addSupplier(t.db(), QStringLiteral("S2"), QStringLiteral("八百屋"));
    addFood(t.db(), QStringLiteral("1"), QStringLiteral("トマト"), s1);
    addFood(t.db(), QStringLiteral("2"), QStringLiteral("ミニトマト"), s1);
    addFood(t.db(), QStringLiteral("3"), QStringLiteral("トマト缶"), s2);
    addFood(t.db(), QStringLiteral("4"), QStringLiteral("キャベツ"), s2);
    connect(t);
    auto w = open();
    QCOMPARE(names(*w).size(), 2);

    // Names that begin with the text, not those that contain it further on. (The answers check
    // nothing themselves: a failed check there would leave the dialog open.)
    QString title;
    search(*w, [&](TfmSearchFoods &d) {
        title = d.windowTitle();
        type(d.FoodsName, QStringLiteral("トマト"));
        d.SetFilterBtn->click();
    });
    QCOMPARE(title, QStringLiteral("材料絞込"));
    QCOMPARE(names(*w), QStringList{QStringLiteral("トマト")});
    // Another supplier: the search still holds.
    w->SupplierList->setCurrentRow(1);
    QCOMPARE(names(*w), QStringList{QStringLiteral("トマト缶")});
    // キャンセル and 項目クリア change nothing; a later 解除 brings every food back.
    QString cleared = QStringLiteral("not cleared");
    search(*w, [&](TfmSearchFoods &d) {
        type(d.FoodsName, QStringLiteral("キャ"));
        d.Button3->click();
        cleared = d.FoodsName->text();
        d.CancelButton->click();
    });
    QCOMPARE(cleared, QString());
    QCOMPARE(names(*w), QStringList{QStringLiteral("トマト缶")});
    search(*w, [](TfmSearchFoods &d) { d.Button4->click(); });
    QCOMPARE(names(*w).size(), 2);
}

void tst_FoodWindow::newFoodAndSaveRules()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    const qint64 onion = addFood(t.db(), QStringLiteral("100"), QStringLiteral("玉ねぎ"), s1);
    m_dm->ini().writeBool(Tanka, QStringLiteral("TaxFlg"), true);
    m_dm->ini().writeBool(Tanka, QStringLiteral("CodeCheck"), true);
    m_dm->ini().writeInteger(Whole, QStringLiteral("codeno"), 1);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(w->CodeLabel->text(), QStringLiteral("材料コード"));
    QVERIFY(!w->FoodsNo->isReadOnly());

    // A new food of the supplier picked, yield 100, taxable, tax-inclusive as the option says.
    w->eAdd->trigger();
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QCOMPARE(w->SupplierID->currentText(), QStringLiteral("青果の丸十"));
    QCOMPARE(w->Yield->text(), QStringLiteral("100"));
    QCOMPARE(w->Taxation->currentText(), QStringLiteral("課税"));
    QVERIFY(w->TaxChk->isChecked());

    // Without a name: refused, still new.
    w->ePost->trigger();
    QCOMPARE(m_messages->last(), QStringLiteral("材料名が必要です。"));
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QCOMPARE(QApplication::focusWidget(), w->FoodsName);

    // A code another food has: No keeps editing, Yes saves.
    type(w->FoodsName, QStringLiteral("新玉ねぎ"));
    type(w->FoodsNo, QStringLiteral("100"));
    type(w->Yield, QStringLiteral("80"));
    type(w->Number, QStringLiteral("2.5"));
    m_messages->clear();
    m_messages->answer(MsgAnswer::No);
    w->ePost->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("材料コードが重複しています。よろしいですか？")});
    QCOMPARE(stateWord(*w), QStringLiteral("新規"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM FoodsPri")).toInt(), 1);
    m_messages->answer(MsgAnswer::Yes);
    w->ePost->trigger();
    QCOMPARE(stateWord(*w), QString());
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM FoodsPri")).toInt(), 2);
    const qint64 id = w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    QVERIFY(id != onion);
    const FoodRow stored = *LoadFood(t.db(), id);
    QCOMPARE(stored.SupplierID, int(s1));
    QVERIFY(stored.TaxChk);
    QCOMPARE(stored.Yield, 80.0);
    QCOMPARE(stored.Number, 2.5);

    // An emptied contents is 0, which no food may hold: refused, nothing stored, the box brought
    // forward; an emptied yield is saved as 100.
    type(w->Yield, QString());
    type(w->Number, QString());
    QCOMPARE(stateWord(*w), QStringLiteral("変更"));
    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    QVERIFY(!w->SaveFood());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("内容量には0より大きい数値を入力して下さい。")});
    QCOMPARE(QApplication::focusWidget(), w->Number);
    QCOMPARE(LoadFood(t.db(), id)->Yield, 80.0);
    QCOMPARE(LoadFood(t.db(), id)->Number, 2.5);
    type(w->Number, QStringLiteral("-1"));
    QVERIFY(!w->SaveFood());
    QCOMPARE(LoadFood(t.db(), id)->Number, 2.5);
    type(w->Number, QStringLiteral("0.5"));
    QVERIFY(w->SaveFood());
    QCOMPARE(LoadFood(t.db(), id)->Yield, 100.0);
    QCOMPARE(LoadFood(t.db(), id)->Number, 0.5);
    QCOMPARE(w->Yield->text(), QStringLiteral("100"));
}

void tst_FoodWindow::refusedNumbersKeepTheValue_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    // Fifteen digits: beyond what money holds.
    QTest::newRow("price of 15 digits") << "Price" << "999999999999999" << "標準単価";
    QTest::newRow("price 1.000.5") << "Price" << "1.000.5" << "標準単価";
    QTest::newRow("price 5-") << "Price" << "5-" << "標準単価";
    QTest::newRow("yield 0") << "Yield" << "0" << "歩留り(%)";
    QTest::newRow("yield 1.2.3") << "Yield" << "1.2.3" << "歩留り(%)";
    QTest::newRow("contents -") << "Number" << "-" << "内容量";
    QTest::newRow("contents 5-") << "Number" << "5-" << "内容量";
}

// A box left with a text that is no number it holds says so, shows its value again, and the save
// keeps that value.
void tst_FoodWindow::refusedNumbersKeepTheValue()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    FoodRow onion = NewFood(int(s1), false);
    onion.FoodsName = QStringLiteral("玉ねぎ");
    onion.Price = Currency::fromYen(120);
    onion.Yield = 90;
    onion.Number = 2;
    SaveFood(t.db(), onion);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *edit = w->findChild<QLineEdit *>(box);
    QVERIFY(edit);
    const QString shown = edit->text();
    type(edit, typed);
    QCOMPARE(edit->text(), typed);
    w->FoodsName->setFocus();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("「%1」に無効な数値が入力されました。").arg(caption)});
    QCOMPARE(edit->text(), shown);
    m_messages->clear();
    if (stateWord(*w) == QStringLiteral("変更"))
        QVERIFY(w->SaveFood());
    QCOMPARE(m_messages->texts(), QStringList());
    const FoodRow stored = *LoadFood(t.db(), onion.ID);
    QCOMPARE(stored.Price, Currency::fromYen(120));
    QCOMPARE(stored.Yield, 90.0);
    QCOMPARE(stored.Number, 2.0);
}

namespace {

// Messages that take the focus while they are shown, as a message box does.
class BoxMessages : public ScriptedMessages {
public:
    MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) override
    {
        QPointer<QWidget> focus = QApplication::focusWidget();
        if (focus) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(focus, &out);
        }
        const MsgAnswer answer = ScriptedMessages::show(kind, buttons, text);
        if (focus) {
            QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(focus, &in);
        }
        return answer;
    }
};

} // namespace

// 保存 from the tool bar with 歩留り 0 still in its box: the save's one refusal, in one box (the
// box taking the focus is no leaving of the field), and nothing stored.
void tst_FoodWindow::refusedSaveShowsOneMessage()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    FoodRow onion = NewFood(int(s1), false);
    onion.FoodsName = QStringLiteral("玉ねぎ");
    onion.Number = 1;
    onion.Yield = 90;
    SaveFood(t.db(), onion);
    connect(t);
    auto w = open();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    BoxMessages boxes;
    type(w->Yield, QStringLiteral("0"));
    QCOMPARE(QApplication::focusWidget(), w->Yield);
    QVERIFY(!w->SaveFood());
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("歩留り(%)には0より大きい数値を入力して下さい。")});
    QCOMPARE(LoadFood(t.db(), onion.ID)->Yield, 90.0);
    QCOMPARE(w->Yield->text(), QStringLiteral("0"));
}

void tst_FoodWindow::deleteAndPriceFromLastPurchase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"), 1);
    const qint64 used = addFood(t.db(), QStringLiteral("1"), QStringLiteral("あ 玉ねぎ"), s1);
    const qint64 carried = addFood(t.db(), QStringLiteral("2"), QStringLiteral("い 人参"), s1);
    FoodRow taxed = NewFood(int(s1), true);
    taxed.FoodsName = QStringLiteral("う 牛乳");
    SaveFood(t.db(), taxed);
    for (int costNo = 1; costNo <= 12; ++costNo)
        DbQuery(t.db(), QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, clsid) VALUES (?, 1, ?, 1)"))
            .bind(0, costNo).bind(1, used).exec();
    DbQuery(t.db(), QStringLiteral("INSERT INTO Stockfoods (Card, CardNo, FoodsID) VALUES ('1', 0, ?)")).bind(0, carried).exec();
    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET LastPrice = ? WHERE ID = ?")).bind(0, Currency::fromYen(1235)).bind(1, taxed.ID).exec();
    connect(t);
    auto w = open();
    QCOMPARE(names(*w).size(), 3);

    // Used by twelve cost sheets: refused, ten of them listed.
    w->eDelete->trigger();
    QStringList lines;
    for (int costNo = 1; costNo <= 10; ++costNo)
        lines << QStringLiteral("原価台帳　%1").arg(costNo);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("伝票で使用しているため削除できません。\n\n") + lines.join(u'\n')});
    QVERIFY(LoadFood(t.db(), used));

    // Carry-forward rows only: deleted with the food after the question.
    m_messages->clear();
    w->eNext->trigger();
    m_messages->answer(MsgAnswer::Yes);
    w->eDelete->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("選択しているデータを削除します。よろしいですか？")});
    QVERIFY(!LoadFood(t.db(), carried));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Stockfoods")).toInt(), 0);
    QCOMPARE(names(*w).size(), 2);

    // ←単価代入 on a tax-inclusive price: the last price with tax, rounded down as the supplier rounds.
    QVERIFY(w->locateKey(taxed.ID));
    QCOMPARE(w->LastPrice->text(), QStringLiteral("1,235"));
    QVERIFY(w->LastPrice->isReadOnly());
    w->Button1->click();
    QCOMPARE(stateWord(*w), QStringLiteral("変更"));
    QCOMPARE(w->session().current().Price, Currency::fromYen(1358));
    // Tax-exclusive: the last price as it is.
    w->TaxChk->click();
    w->Button1->click();
    QCOMPARE(w->session().current().Price, Currency::fromYen(1235));
    w->eCancel->trigger();
    QCOMPARE(LoadFood(t.db(), taxed.ID)->Price, Currency());
}

void tst_FoodWindow::optionsAndCompanySettings()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.Flg2 = true;
    SaveFoundInfo(t.db(), company);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    addFood(t.db(), QStringLiteral("4901234567894"), QStringLiteral("牛乳"), s1);
    connect(t);
    // The options dialog, answered at once; its page and a changed code setting are noted.
    WindowRegistry registry;
    int page = -1;
    registry.addDialog(
        QStringLiteral("TfmEnvOption"),
        [](Services &, QWidget *parent) {
            auto dialog = std::make_unique<QDialog>(parent);
            QTimer::singleShot(0, dialog.get(), [d = dialog.get()] { d->reject(); });
            return dialog;
        },
        [&](QWidget *, int item) {
            page = item;
            m_dm->ini().writeInteger(Whole, QStringLiteral("codeno"), 2);
        });
    m_services->registry = &registry;
    auto w = open();

    // The weight counts and the nutrients are per 100 g, named by the company row.
    QVERIFY(w->weight->isEnabled());
    QCOMPARE(w->NutrientGroup->title(), QStringLiteral("重量100ｇあたりの成分"));
    QCOMPARE(w->IngrLabel[0]->text(), QStringLiteral("エネルギー"));
    QCOMPARE(w->IngrUnit[0]->text(), QStringLiteral("kcal"));
    QCOMPARE(w->CodeLabel->text(), QStringLiteral("材料ID"));
    QVERIFY(w->FoodsNo->isReadOnly());

    // オプション on its page "台帳"; the code is renamed at once.
    QVERIFY(w->eOption->isVisible());
    w->eOption->trigger();
    QCOMPARE(page, 1);
    QCOMPARE(w->CodeLabel->text(), QStringLiteral("JAN CODE"));
    QCOMPARE(w->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("JAN CODE"));
    QCOMPARE(w->FoodsNo->text(), QStringLiteral("4901234567894"));
    QVERIFY(!w->FoodsNo->isReadOnly());
}

void tst_FoodWindow::registeredWithItsReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    for (int i = 1; i <= 41; ++i)
        addFood(t.db(), QStringLiteral("%1").arg(i), QStringLiteral("材料%1").arg(i, 2, 10, QChar(u'0')), s1);
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    WindowRegistry registry;
    RegisterMastersWindows(registry);
    m_services->registry = &registry;

    std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmTanka"), *m_services, nullptr);
    QVERIFY(qobject_cast<TfmTanka *>(dialog.get()));
    QVERIFY(printDlg.Reports().isAttached(FoodListReportName));
    TPrevX canvas;
    QVERIFY(printDlg.Reports().run(FoodListReportName, canvas, printDlg.Settings()));
    QCOMPARE(canvas.PageCount(), 2);
    bool supplierLine = false;
    for (const PageItem &item : canvas.Page(1).items)
        supplierLine = supplierLine || item.text == QStringLiteral("仕入先：青果の丸十");
    QVERIFY(supplierLine);
    dialog.reset();
    QVERIFY(!printDlg.Reports().isAttached(FoodListReportName));

    m_dm->disconnect();
    QVERIFY(!registry.createDialog(QStringLiteral("TfmTanka"), *m_services, nullptr));
}

QTEST_MAIN(tst_FoodWindow)
#include "tst_foodwindow.moc"
