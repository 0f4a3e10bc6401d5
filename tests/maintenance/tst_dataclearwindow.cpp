// The data clear dialog offscreen: the month and its label, a survey that unlocks the clear, a
// change of month that locks it again, and the clear with its messages.
#include "KeepPicture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "maintenance/ui/DataClearDialog.h"
#include "maintenance/ui/Registrations.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Drives the data clear dialog against a fresh SQLite database for every test run, scripting the
// answers to its message boxes. A date picked in the dialog becomes a month end; Button1 surveys
// the slips up to that day and fills the grid, and Button2 then deletes them if the survey left it
// enabled. The tests read results from the dialog's widgets, from the recorded messages and from
// SaleMast itself. init() and cleanup() also surround each data row, so no slip or message carries
// over.
class tst_DataClearWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void init();
    void cleanup();
    void opensOnTheMonthEnd();
    void monthTyped();
    void rowsNamedBySlipKind_data();
    void rowsNamedBySlipKind();
    void surveyUnlocksAndAMonthChangeLocks();
    void unsettledSlipKeepsTheClearLocked();

private:
    // Declared and built before m_dm, whose session points at this database, so it has to outlive
    // m_dm.
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
};

void tst_DataClearWindow::init()
{
    m_t = std::make_unique<TestDatabase>(DbEngine::SQLite, TestSchema::Current);
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    PointSessionAt(*m_dm, *m_t);
    // A failed check here makes Qt Test skip the test function, so no test runs on an unconnected
    // module.
    QVERIFY(m_dm->connectDatabase());
}

void tst_DataClearWindow::cleanup()
{
    // Torn down in reverse order of init(): the module goes first, while the database it is
    // connected to still exists.
    m_dm.reset();
    m_messages.reset();
    m_t.reset();
}

void tst_DataClearWindow::opensOnTheMonthEnd()
{
    WindowRegistry registry;
    RegisterMaintenanceWindows(registry);
    Services services(*m_dm);
    // Created without a parent, so the unique_ptr is the sole owner. The registry is asked by the
    // class name as a string, and the cast below proves which type came back.
    std::unique_ptr<QDialog> made = registry.createDialog(QStringLiteral("TfmDataClear"), services, nullptr);
    auto *dialog = qobject_cast<TfmDataClear *>(made.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("データ整理"));
    QVERIFY(!dialog->Button2->isEnabled());

    // A leap year February checks that the month end is calculated: 10 February 2024 must give the
    // 29th, not the 28th.
    TfmDataClear leap(*m_dm, nullptr, nullptr, QDate(2024, 2, 10));
    QCOMPARE(leap.Label17->text(), QStringLiteral("2024年2月29日までの伝票を削除します。"));
    QCOMPARE(leap.clearUpTo(), QDate(2024, 2, 29));
    QCOMPARE(leap.Grid->cellText(9, 0), QStringLiteral("入出庫履歴"));
    leap.show();
    QVERIFY(KeepPicture(&leap, QStringLiteral("dataclear")));
}

// The month is typed as in any date box: "202311" gives November 2023 and its last day; an
// impossible month is refused with its reason and the month stays.
void tst_DataClearWindow::monthTyped()
{
    TfmDataClear dialog(*m_dm, nullptr, nullptr, QDate(2024, 2, 10));
    dialog.show();
    // Keyboard focus only works in an active window, and the typing below depends on focus
    // changes.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Clicked into the year, as a clerk does, and typed.
    QLineEdit *line = dialog.DelDateTimePicker->findChild<QLineEdit *>();
    QVERIFY(line);
    // The width of "20" puts the click among the four year digits, so the typing starts in the
    // year section.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->fontMetrics().horizontalAdvance(QStringLiteral("20")), line->height() / 2));
    QTRY_VERIFY(dialog.DelDateTimePicker->hasFocus());
    QTest::keyClicks(dialog.DelDateTimePicker, QStringLiteral("202311"));
    QCOMPARE(dialog.clearUpTo(), QDate(2024, 2, 29)); // taken when finished, not while typed
    // Moving the focus away ends the edit, and only then does 202311 become 30 November 2023.
    dialog.Grid->setFocus();
    QCOMPARE(dialog.clearUpTo(), QDate(2023, 11, 30));
    QCOMPARE(dialog.Label17->text(), QStringLiteral("2023年11月30日までの伝票を削除します。"));
    dialog.DelDateTimePicker->setFocus(Qt::TabFocusReason);
    dialog.DelDateTimePicker->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(dialog.DelDateTimePicker, QStringLiteral("202313"));
    dialog.Grid->setFocus();
    QCoreApplication::processEvents();
    // The whole list is compared, so a refusal shown twice would fail as well.
    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("2023年13月 という年月はありません。正しい年月を入力してください。")});
    QCOMPARE(dialog.clearUpTo(), QDate(2023, 11, 30));
    // No year and no month: refused with a word as well.
    m_messages->clear();
    dialog.DelDateTimePicker->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(dialog.DelDateTimePicker, QStringLiteral("000000"));
    // Return ends the edit here, where the earlier cases left the box by moving the focus.
    QTest::keyClick(dialog.DelDateTimePicker, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("0000年00月 という年月はありません。正しい年月を入力してください。")});
    QCOMPARE(dialog.clearUpTo(), QDate(2023, 11, 30));
    // The box itself goes back to the last accepted month, so it agrees with clearUpTo().
    QCOMPARE(dialog.DelDateTimePicker->text(), QStringLiteral("2023年11月"));
}

void tst_DataClearWindow::rowsNamedBySlipKind_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    // The user chooses what goes for good from this grid: each row shows its slip kind, not a number.
    const QStringList names{QStringLiteral("売上伝票"),   QStringLiteral("入金伝票"), QStringLiteral("請求書"),
                            QStringLiteral("仕入伝票"),   QStringLiteral("支払伝票"), QStringLiteral("支払書"),
                            QStringLiteral("入出庫伝票"), QStringLiteral("棚卸伝票"), QStringLiteral("入出庫履歴")};
    // Grid row 0 is not a slip row, so index 0 is row 1 and index 8, the last name, is row 9.
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i])) << i + 1 << names[i];
}

void tst_DataClearWindow::rowsNamedBySlipKind()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    TfmDataClear dialog(*m_dm, nullptr, nullptr, QDate(2024, 6, 15));
    QCOMPARE(dialog.Grid->fixedCellText(row, 0), name);
}

void tst_DataClearWindow::surveyUnlocksAndAMonthChangeLocks()
{
    Db &db = m_t->db();
    DbQuery(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, Fix_0, Total) VALUES (?, 0, 500)")).bind(0, QDate(2024, 3, 5)).exec();
    TfmDataClear dialog(*m_dm, nullptr, nullptr, QDate(2024, 6, 15));
    // The day within the month is irrelevant: the 12th gives a limit of 31 March, which takes in
    // the slip of 5 March.
    dialog.DelDateTimePicker->setDate(QDate(2024, 3, 12));
    QCOMPARE(dialog.clearUpTo(), QDate(2024, 3, 31));
    dialog.Button1->click();
    QVERIFY(dialog.Button2->isEnabled());
    // Column 1 holds the first and last slip dates, equal here because there is one slip; column 2
    // counts the slips and column 3 the unsettled ones.
    QCOMPARE(dialog.Grid->cellText(1, 1), QStringLiteral("2024/03/05～2024/03/05"));
    QCOMPARE(dialog.Grid->cellText(1, 2), QStringLiteral("1"));
    QCOMPARE(dialog.Grid->cellText(1, 3), QStringLiteral("0"));
    QCOMPARE(dialog.Grid->cellText(7, 3), QStringLiteral("---"));

    // The survey covered only the days up to 31 March, so its result must not unlock a clear up to
    // 30 April.
    dialog.DelDateTimePicker->setDate(QDate(2024, 4, 12));
    QVERIFY(!dialog.Button2->isEnabled());
    dialog.DelDateTimePicker->setDate(QDate(2024, 3, 12));
    dialog.Button1->click();

    // The answer is set beforehand because click() runs the handler, with any question it asks,
    // before it returns.
    m_messages->answer(MsgAnswer::Ok);
    dialog.Button2->click();
    QCOMPARE(m_messages->last(), QStringLiteral("指定日までの伝票整理(削除)が完了しました。"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), 0);
    QCOMPARE(dialog.Grid->cellText(1, 2), QStringLiteral("0"));

    // The button has to be still enabled after the clear: a click on a disabled one would do
    // nothing and leave the completion message as the last.
    dialog.Button2->click();
    QCOMPARE(m_messages->last(), QStringLiteral("指定日までのデータは既に整理(削除)済みです。"));
}

void tst_DataClearWindow::unsettledSlipKeepsTheClearLocked()
{
    Db &db = m_t->db();
    // Dated inside the March limit like the slip in the previous test, but with Fix_0 at 2 and a
    // SihaDate of 30 April, after that limit. The survey counts this one as unsettled.
    DbQuery(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, Fix_0, SimeDate, SihaDate, Total) VALUES (?, 2, ?, ?, 500)"))
        .bind(0, QDate(2024, 3, 5))
        .bind(1, QDate(2024, 3, 31))
        .bind(2, QDate(2024, 4, 30))
        .exec();
    TfmDataClear dialog(*m_dm, nullptr, nullptr, QDate(2024, 6, 15));
    dialog.DelDateTimePicker->setDate(QDate(2024, 3, 1));
    dialog.Button1->click();
    QVERIFY(!dialog.Button2->isEnabled());
    QVERIFY(!dialog.allSettled());
    QCOMPARE(dialog.Grid->cellText(1, 3), QStringLiteral("1"));
    // The handler is called directly because click() does nothing on a disabled button. This shows
    // that it refuses by itself, without relying on the lock.
    dialog.Button2Click();
    QCOMPARE(m_messages->last(), QStringLiteral("削除指定日までの取引を完了する必要があります。\n未完了伝票が含まれる場合は削除できません。"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), 1);
}

QTEST_MAIN(tst_DataClearWindow)
#include "tst_dataclearwindow.moc"
