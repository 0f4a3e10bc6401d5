// The taxation-class dialog offscreen: its supplier list, the run with its three outcomes, cancel,
// and a failed run that changes nothing.
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TaxFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "maintenance/ui/Registrations.h"
#include "maintenance/ui/UpdateTaxDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace taxfixture;

namespace {

// Gives one string per table letter, class and row count run together, such as "C軽８％40" for forty
// goods of that class. A class with no rows gives no entry, and ORDER BY 1, 2 puts the goods
// before the foods, so two lists can be compared whole.
QStringList classCounts(Db &db)
{
    QStringList out;
    DbQuery q(db, QStringLiteral("SELECT 'C', Taxation, COUNT(*) FROM CostMast GROUP BY Taxation UNION ALL "
                                 "SELECT 'F', Taxation, COUNT(*) FROM FoodsPri GROUP BY Taxation ORDER BY 1, 2"));
    q.exec();
    while (q.next())
        out << q.text(0) + q.text(1) + q.text(2);
    return out;
}

} // namespace

class tst_UpdateTaxDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void init();
    void cleanup();
    void opensWithTheSuppliers();
    void withoutSuppliersTheListIsDisabled();
    void runs_data();
    void runs();
    void cancelChangesNothing();
    void aFailedRunChangesNothing();

private:
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
};

// Gives each test its own database and message recorder. The data module comes last because it has
// to be pointed at that database before it connects; if connecting fails, QVERIFY fails here and
// the test function is not run.
void tst_UpdateTaxDialog::init()
{
    m_t = std::make_unique<TestDatabase>(DbEngine::SQLite, TestSchema::Current);
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    PointSessionAt(*m_dm, *m_t);
    QVERIFY(m_dm->connectDatabase());
}

// Releases in the reverse order of init(), so the data module is gone before the database it was
// pointed at.
void tst_UpdateTaxDialog::cleanup()
{
    m_dm.reset();
    m_messages.reset();
    m_t.reset();
}

void tst_UpdateTaxDialog::opensWithTheSuppliers()
{
    FillTaxData(m_t->db());
    WindowRegistry registry;
    RegisterMaintenanceWindows(registry);
    Services services(*m_dm);
    // Goes through the registry by class name, so the registration is tested too; the cast gives
    // null if the name yields another dialog class.
    std::unique_ptr<QDialog> made = registry.createDialog(QStringLiteral("TfmUpdateTax"), services, nullptr);
    auto *dialog = qobject_cast<TfmUpdateTax *>(made.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("課税区分一括変更"));
    QVERIFY(!dialog->CheckBox1->isChecked());
    QCOMPARE(dialog->ComboBox1->currentText(), Reduced);
    QCOMPARE(dialog->ComboBox2->currentText(), Reduced);
    QCOMPARE(dialog->ComboBox1->count(), 3);
    const StringGrid &grid = *dialog->StrGridEx1;
    QVERIFY(grid.isEnabled());
    // One heading row and four suppliers. Supplier 4 is listed although it has no foods.
    QCOMPARE(grid.rowCount(), 5);
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("対象"));
    // The cells are the tick ("0" when unticked), the name and the supplier's ID.
    QCOMPARE(grid.rowTexts(1), (QStringList{"0", "仕入先1", "1"}));
    QCOMPARE(grid.rowTexts(4), (QStringList{"0", "仕入先4", "4"}));
}

// The tables are not filled here. The grid still has two rows, the heading and one more, so it is
// the disabled state that tells there is no supplier to tick.
void tst_UpdateTaxDialog::withoutSuppliersTheListIsDisabled()
{
    TfmUpdateTax dialog(*m_dm);
    QCOMPARE(dialog.StrGridEx1->rowCount(), 2);
    QVERIFY(!dialog.StrGridEx1->isEnabled());
    dialog.Button1Click();
    QCOMPARE(m_messages->texts(), QStringList{"課税区分の変更対象がありません。"});
    // Goods alone can still be changed (none stored: nothing changed).
    m_messages->clear();
    dialog.CheckBox1->setChecked(true);
    dialog.Button1Click();
    QCOMPARE(m_messages->texts(), QStringList{"課税区分の変更はありませんでした。"});
}

void tst_UpdateTaxDialog::runs_data()
{
    QTest::addColumn<bool>("goods");
    QTest::addColumn<QList<int>>("ticked"); // grid rows
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("after");
    // The 57 is 40 goods, 12 foods of supplier 1 and 5 of supplier 2. The 8 foods left at 課税
    // belong to supplier 3.
    QTest::newRow("goods, X and Y") << true << QList<int>{1, 2} << QStringLiteral("課税区分の変更が完了しました。(57)") << true
                                    << QStringList{"C軽８％40", "F課税8", "F軽８％17"};
    QTest::newRow("only suppliers") << false << QList<int>{1, 2} << QStringLiteral("課税区分の変更が完了しました。(17)") << true
                                    << QStringList{"C課税40", "F課税8", "F軽８％17"};
    // A supplier is ticked, so the run takes place, sets no row and closes the dialog. With
    // nothing chosen, as in the next row, the dialog stays open for another choice.
    QTest::newRow("a supplier without foods") << false << QList<int>{4} << QStringLiteral("課税区分の変更はありませんでした。")
                                              << true << QStringList{"C課税40", "F課税25"};
    QTest::newRow("nothing chosen") << false << QList<int>{} << QStringLiteral("課税区分の変更対象がありません。") << false
                                    << QStringList{"C課税40", "F課税25"};
}

void tst_UpdateTaxDialog::runs()
{
    QFETCH(bool, goods);
    QFETCH(QList<int>, ticked);
    QFETCH(QString, message);
    QFETCH(bool, closed);
    QFETCH(QStringList, after);
    FillTaxData(m_t->db());
    TfmUpdateTax dialog(*m_dm);
    // The dialog has to be shown first, or isVisible() below would be false whether or not the run
    // closed it.
    dialog.show();
    dialog.CheckBox1->setChecked(goods);
    for (int row : ticked)
        dialog.StrGridEx1->setChecked(row, 0, true);
    dialog.Button1->click();
    QCOMPARE(m_messages->texts(), QStringList{message});
    // Only the message of a run that set rows carries a count in brackets, so the bracket decides
    // the expected kind: information with it, warning without.
    QCOMPARE(m_messages->messages().back().kind, message.contains(u'(') ? MsgKind::Information : MsgKind::Warning);
    QCOMPARE(dialog.isVisible(), !closed);
    QCOMPARE(classCounts(m_t->db()), after);
}

void tst_UpdateTaxDialog::cancelChangesNothing()
{
    FillTaxData(m_t->db());
    const QStringList before = classCounts(m_t->db());
    TfmUpdateTax dialog(*m_dm);
    dialog.show();
    // With goods and supplier 1 chosen a run would set 52 rows, so unchanged counts show that none
    // took place.
    dialog.CheckBox1->setChecked(true);
    dialog.StrGridEx1->setChecked(1, 0, true);
    dialog.Button2->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(classCounts(m_t->db()), before);
}

void tst_UpdateTaxDialog::aFailedRunChangesNothing()
{
    FillTaxData(m_t->db());
    // Food 14 belongs to supplier 2, whose foods are 13 to 17, so row 2 must be ticked for the
    // trigger to fire. ABORT undoes only the failing statement; the goods set before it return to
    // their old class only if the whole transaction is rolled back.
    m_t->db().exec(QStringLiteral("CREATE TRIGGER held BEFORE UPDATE ON FoodsPri WHEN OLD.ID = 14 "
                                  "BEGIN SELECT RAISE(ABORT, 'row held'); END"));
    const QStringList before = classCounts(m_t->db());
    TfmUpdateTax dialog(*m_dm);
    dialog.show();
    dialog.CheckBox1->setChecked(true);
    dialog.StrGridEx1->setChecked(1, 0, true);
    dialog.StrGridEx1->setChecked(2, 0, true);
    dialog.Button1->click();
    QCOMPARE(m_messages->messages().size(), size_t(1));
    QCOMPARE(m_messages->messages().front().kind, MsgKind::Warning);
    // A failed run closes the dialog too, after a single warning.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(classCounts(m_t->db()), before);
}

// Widgets need a full application object, so this is not the GUILESS main that suits tests without
// windows.
QTEST_MAIN(tst_UpdateTaxDialog)
#include "tst_updatetaxdialog.moc"
