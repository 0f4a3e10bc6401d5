// The cost-ledger update dialog and its log window, offscreen: the run button follows the boxes, a
// run ends with its message, and ログ shows the log of the last run (also where the documents
// folder was missing).
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "costing/ui/CostRecalcDialog.h"
#include "costing/ui/LogForm.h"
#include "costing/ui/Registrations.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 0));

void fill(Db &db)
{
    db.exec(QStringLiteral("INSERT INTO FoodsPri (ID, Unit, Number, Price, Yield) VALUES (1, 'g', 1000, 10000000, 100)"));
    db.exec(QStringLiteral("INSERT INTO CostMast (CostNo, CostName, LossRate) VALUES (10, 'ソース', 0)"));
    db.exec(QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, clsid, FoodsID, NumberStr) VALUES (10, 1, 1, 1, '200')"));
}

// Runs `check` on the modal window that `open` shows, then closes it.
void onModal(const std::function<void(QWidget *)> &check, const std::function<void()> &open)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        seen = true;
        check(modal);
        modal->close();
    });
    open();
    QVERIFY(seen);
}

} // namespace

class tst_CostRecalcDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void registeredForItsAction();
    void runButtonFollowsTheBoxes();
    void runAndShowItsLog();

private:
    // A data module attached to the test database.
    std::unique_ptr<Tdm> attach(TestDatabase &t);
};

std::unique_ptr<Tdm> tst_CostRecalcDialog::attach(TestDatabase &t)
{
    auto dm = std::make_unique<Tdm>();
    dm->sessionSettings.SessionType = 0;
    dm->sessionSettings.LocalDatabase = t.folder();
    dm->applySessionSettings();
    if (!dm->connectDatabase())
        return nullptr;
    return dm;
}

void tst_CostRecalcDialog::registeredForItsAction()
{
    WindowRegistry registry;
    RegisterCostingWindows(registry);
    QCOMPARE(registry.windowClasses(), (QStringList{"TfmCostRecalc", "TfmGenka"}));
    QVERIFY(!registry.isChild(QStringLiteral("TfmCostRecalc")));
    QVERIFY(registry.isChild(QStringLiteral("TfmGenka")));
    // Without a database there is nothing to update.
    Tdm dm;
    Services services(dm);
    QVERIFY(!registry.createDialog(QStringLiteral("TfmCostRecalc"), services, nullptr));
}

void tst_CostRecalcDialog::runButtonFollowsTheBoxes()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    Tdm dm;
    TfmCostRecalc dialog(dm, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("原価台帳更新"));
    QVERIFY(dialog.RadioButton1->isChecked());
    QVERIFY(!dialog.ExeButton->isEnabled());
    for (QCheckBox *box : {dialog.CheckBox1, dialog.CheckBox2, dialog.CheckBox3}) {
        box->setChecked(true);
        QVERIFY(dialog.ExeButton->isEnabled());
        box->setChecked(false);
        QVERIFY(!dialog.ExeButton->isEnabled());
    }
}

void tst_CostRecalcDialog::runAndShowItsLog()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    fill(t.db());
    t.closeConnection();
    ScriptedMessages messages;
    std::unique_ptr<Tdm> dm = attach(t);
    QVERIFY(dm);
    TfmProgBarDlg progress(dm->flags);
    QTemporaryDir logs;
    TfmCostRecalc dialog(*dm, &progress);
    dialog.clock = [] { return kNow; };
    // A first run in a home without a documents folder: the folder is made for the log.
    dialog.logFolder = logs.filePath(QStringLiteral("Documents"));

    // No run yet: no log to show.
    dialog.Button3Click();
    QCOMPARE(messages.messages().size(), std::size_t(1));
    QCOMPARE(messages.messages().front().kind, MsgKind::Error);
    QVERIFY(messages.last().contains(QStringLiteral("原価台帳更新ログ.log")));
    messages.clear();

    dialog.CheckBox2->setChecked(true);
    dialog.CheckBox3->setChecked(true);
    dialog.ExeButton->click();
    QCOMPARE(messages.texts(), QStringList{"原価台帳の更新を完了しました。"});
    QVERIFY(!progress.isVisible());
    DbQuery q(*dm->db(), QStringLiteral("SELECT SumTotal, FreeInt FROM CostMast WHERE CostNo = 10"));
    QVERIFY(q.first());
    QCOMPARE(q.money(0).toString(), QStringLiteral("200"));
    QCOMPARE(q.integer(1), 2);

    onModal(
        [](QWidget *modal) {
            auto *form = qobject_cast<TfmLogForm *>(modal);
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("原価台帳更新ログ"));
            const QStringList lines = form->Memo1->toPlainText().split(u'\n');
            QCOMPARE(lines.first(), QStringLiteral("原価台帳更新　2024/05/01 09:30:00"));
            QVERIFY(lines.contains(QStringLiteral("ID=10 , 0→200 , 0→200 , 0→0 , 0→0 , 0→0 , 0→0 , 0→0 , 0→0 , 0→0 , "
                                                  "0→0 , 0→0 , 0→2")));
        },
        [&] { dialog.Button3->click(); });

    // A loss rate stored by another program that gives no cost: refused with the sheet named, never
    // done, nothing written.
    messages.clear();
    dm->db()->exec(QStringLiteral("UPDATE CostMast SET LossRate = 150 WHERE CostNo = 10"));
    dm->db()->exec(QStringLiteral("UPDATE FoodsPri SET Price = 20000000 WHERE ID = 1"));
    dialog.ExeButton->click();
    QCOMPARE(messages.texts(), (QStringList{"原価台帳を更新できません。次の調書を修正してください。\n"
                                            "ID=10「ソース」の減損率が 150 です（0 以上 100 未満が必要です）。",
                                            "原価台帳の更新に失敗しました。"}));
    DbQuery after(*dm->db(), QStringLiteral("SELECT SumTotal FROM CostMast WHERE CostNo = 10"));
    QVERIFY(after.first());
    QCOMPARE(after.money(0).toString(), QStringLiteral("200"));
}

QTEST_MAIN(tst_CostRecalcDialog)
#include "tst_costrecalcdialog.moc"
