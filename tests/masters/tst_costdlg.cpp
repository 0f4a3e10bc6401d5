// The picker dialog as its callers use it, offscreen on both engines: the component page only for
// a cost sheet, the filters kept from one showing to the next (one dialog for the run), the code
// column by [Whole] codeno, and the row handed back on OK or a double-click.
#include "KeepPicture.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/ui/CostDlg.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

class tst_CostDlg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void pagesByMode_data();
    void pagesByMode();
    void filtersKeptAndRowHandedBack();
};

namespace {

struct Fixture {
    explicit Fixture(TestDatabase &t)
    {
        Db &db = t.db();
        db.exec(QStringLiteral("INSERT INTO Supplier (ID, SupplierName) VALUES (1, '丸山青果'), (2, '魚河岸')"));
        db.exec(QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, SupplierID, FreeBol, Number, Price, Yield, Unit) "
                               "VALUES ('A1', '玉ねぎ', 1, 0, 5, 3000000, 100, '個'), ('B1', '鯖', 2, 0, 1, 2000000, 60, '尾')"));
        db.exec(QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo, FreeInt, SauceCk, Genka) VALUES ('だし', '01', 2, 0, 500000)"));
        // Left out for their layers: a sheet saved without lines and one of the last layer.
        db.exec(QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo, FreeInt, SauceCk, Genka) "
                               "VALUES ('空の調書', '01', 1, 0, 0), ('七層の料理', '01', 7, 0, 900000)"));
        PointSessionAt(dm, t);
        connected = dm.connectDatabase();
    }
    ScriptedMessages messages;
    Tdm dm;
    Services services{dm};
    bool connected = false;
};

} // namespace

void tst_CostDlg::pagesByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("components");
    QTest::newRow("cost sheet") << 1 << true;
    QTest::newRow("purchase slip") << 2 << false;
    QTest::newRow("stock in/out slip") << 3 << false;
    QTest::newRow("stock inquiry") << 4 << false;
}

void tst_CostDlg::pagesByMode()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, mode);
    QFETCH(bool, components);
    TestDatabase t(engine, TestSchema::Current);
    Fixture f(t);
    QVERIFY(f.connected);
    TfmCostDlg &dlg = SharedCostDlg(f.services);
    QCOMPARE(&SharedCostDlg(f.services), &dlg); // one dialog for the run
    dlg.PageControl1->setCurrentIndex(1);
    dlg.setMode(TCostDlgMode(mode));
    dlg.show();
    QCOMPARE(dlg.PageControl1->isTabVisible(1), components);
    QCOMPARE(dlg.PageControl1->currentIndex(), components ? 1 : 0);
    QCOMPARE(int(components ? dlg.sheets().size() : dlg.foods().size()), components ? 1 : 2);
    // The sheets left out are counted, each with why.
    QVERIFY(KeepPicture(&dlg, QStringLiteral("costdlg-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').replace(u'/', u'-')));
    if (components)
        QCOMPARE(dlg.StatusLabel->text(),
                 QStringLiteral("1 件（材料のない調書の 1 件は、構成品にしても材料がないため表示していません）"
                                "（七層構成品の 1 件は、構成品に使うと７層を超えるため表示していません）"));
    else
        QCOMPARE(dlg.StatusLabel->text(), QStringLiteral("2 件"));
    dlg.hide();
}

void tst_CostDlg::filtersKeptAndRowHandedBack()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Fixture f(t);
    QVERIFY(f.connected);
    f.dm.ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("codeno"), 1);
    TfmCostDlg &dlg = SharedCostDlg(f.services);
    dlg.setMode(TCostDlgMode::PurchaseSlip);
    dlg.show();
    QCOMPARE(dlg.DBGridEx1->cellText(0, 0), QStringLiteral("材料ｺｰﾄﾞ"));
    dlg.DBLookupComboBox4->setCurrentIndex(dlg.DBLookupComboBox4->findText(QStringLiteral("魚河岸")));
    Q_EMIT dlg.DBLookupComboBox4->activated(dlg.DBLookupComboBox4->currentIndex());
    QCOMPARE(dlg.foods().size(), std::size_t(1));
    dlg.reject();
    QCOMPARE(dlg.picked(), TfmCostDlg::Picked::None);

    // Shown again: the supplier is still chosen, and a double-click hands the food back.
    dlg.show();
    QCOMPARE(dlg.DBLookupComboBox4->currentText(), QStringLiteral("魚河岸"));
    QCOMPARE(dlg.DBGridEx1->cellText(1, 0), QStringLiteral("B1"));
    Q_EMIT dlg.DBGridEx1->cellDoubleClicked(1, 1);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.picked(), TfmCostDlg::Picked::Food);
    QCOMPARE(dlg.pickedFood().FoodsName, QStringLiteral("鯖"));
    QCOMPARE(dlg.pickedFood().SupplierName, QStringLiteral("魚河岸"));

    // The cost sheet clears the filters of the page it opens on.
    dlg.PageControl1->setCurrentIndex(0);
    dlg.ClearFilters();
    QCOMPARE(dlg.DBLookupComboBox4->currentIndex(), 0);
}

QTEST_MAIN(tst_CostDlg)
#include "tst_costdlg.moc"
