// The two year-on-year windows offscreen on both engines: the year page at opening, choosing a
// year and its month page, printing both pages through the registry, and the empty database.
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "analysis/ui/Registrations.h"
#include "analysis/ui/YearComparisonWindows.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/PagePlayback.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

namespace {

// Opens the two year-on-year windows on scratch databases and works them as a user would, choosing
// grid rows, changing pages and triggering the print action, then reads the grids back. init()
// builds a new session of data module, services, registry and print dialog for each test, and
// connectTo() joins it to the test's database before a window is made. A print is followed in two
// halves: the names the window offers are caught, then the report of that name is run on a canvas.
// The fixed day keeps the years shown independent of the clock.
const QDate kToday(2024, 6, 1);

void addSlip(Db &db, QDate date, qint64 yen, int man)
{
    DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man) VALUES (?, ?, ?)"));
    q.bind(0, date).bind(1, Currency::fromYen(yen)).bind(2, man).exec();
}

void addYears(Db &db)
{
    addSlip(db, QDate(2022, 5, 1), 1000000, 100);
    addSlip(db, QDate(2023, 5, 1), 1000000, 100);
    addSlip(db, QDate(2023, 7, 1), 200000, 30);
    addSlip(db, QDate(2024, 1, 10), 300000, 20);
    addSlip(db, QDate(2025, 1, 10), 999999, 9); // after this year: no row of its own
}

QStringList pageTexts(const TPrevX &canvas)
{
    QStringList out;
    for (int p = 0; p < canvas.PageCount(); ++p)
        for (const PageItem &item : canvas.Page(p).items)
            if (item.kind == PageItemKind::Text)
                out << item.text;
    return out;
}

} // namespace

// A window made inside a test leaves scope before cleanup() runs, so the session members outlive
// it.
class tst_YearComparisonWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void registered();
    void perGuest();
    void perParty();
    void emptyDatabase();

private:
    bool connectTo(TestDatabase &t);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<TfmPrevBox> m_preview;
    std::unique_ptr<TfmPrintDlg> m_printDlg;
};

void tst_YearComparisonWindows::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterAnalysisWindows(*m_registry);
    // A plain pointer: m_registry keeps ownership, so cleanup() lets the services go first.
    m_services->registry = m_registry.get();
    m_preview = std::make_unique<TfmPrevBox>();
    m_printDlg = std::make_unique<TfmPrintDlg>(m_dm->ini(), *m_preview);
    m_services->printDlg = m_printDlg.get();
}

// What was built on something goes before it: the print dialog before the preview it was given,
// the services before the registry they point to, and the data module after both.
void tst_YearComparisonWindows::cleanup()
{
    m_printDlg.reset();
    m_preview.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
}

// The session is pointed at the test database before it connects, and is reloaded only once the
// connection stands; on failure the test stops at its QVERIFY.
bool tst_YearComparisonWindows::connectTo(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    if (!m_dm->connectDatabase())
        return false;
    m_dm->reload();
    return true;
}

void tst_YearComparisonWindows::registered()
{
    QVERIFY(m_registry->isChild(QStringLiteral("TfmZennenhi")));
    QVERIFY(m_registry->isChild(QStringLiteral("TfmZennenhi2")));
}

void tst_YearComparisonWindows::perGuest()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addYears(t.db());
    QVERIFY(connectTo(t));
    TfmZennenhi w(*m_services, t.db(), nullptr, kToday);
    w.resize(1000, 420);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("売上前年比（客単価）"));
    // Two header rows come before the three years, so 2022 is grid row 2 and 2023 is row 3.
    QCOMPARE(w.NenGrid->rowCount(), 5);
    QCOMPARE(w.NenGrid->rowTexts(3).mid(1),
             (QStringList{"2023", "1200000", "120.00", "130", "130.00", "9230", "92.30", "20.00", "220.00"}));
    // A missing ratio is an empty cell in the grid.
    QCOMPARE(w.NenGrid->rowTexts(2).mid(1), (QStringList{"2022", "1000000", "", "100", "", "10000", "", "", ""}));
    QCOMPARE(w.NenGrid->cellText(1, 3), QStringLiteral("対前年比"));
    // The window opens on the latest year shown; the slip of 2025 does not shift it.
    QCOMPARE(w.selectedYear(), 2024);
    QCOMPARE(w.Label1->text(), QStringLiteral("  2024 年"));
    KeepPicture(&w, QStringLiteral("zennenhi-years"));

    QStringList offered;
    // Takes the place of showing the print dialog: the names are kept, and the report is then run
    // by name on a canvas.
    w.showReports = [&](const QStringList &names) { offered = names; };
    w.ePrint->trigger();
    QCOMPARE(offered, QStringList{QStringLiteral("[A4横]　売上前年比（客単価）")});
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(offered.front(), canvas, m_printDlg->Settings()));
    QVERIFY(pageTexts(canvas).contains(QStringLiteral("期間：2022年～2024年")));
    KeepReport(canvas, QStringLiteral("zennenhi-years"));

    // Another year chosen, then its months.
    w.NenGrid->setCurrentCell(3, 1);
    QCOMPARE(w.Label1->text(), QStringLiteral("  2023 年"));
    w.NenGridDblClick();
    QCOMPARE(w.PageControl1->currentIndex(), 1);
    // Two header rows, the total, May and July.
    QCOMPARE(w.TukiGrid->rowCount(), 5);
    QCOMPARE(w.TukiGrid->rowTexts(2).mid(1),
             (QStringList{"合計 ", "1000000", "1200000", "120.00", "100", "130", "130.00", "10000", "9230.76", "92.30"}));
    QCOMPARE(w.TukiGrid->rowTexts(4).mid(1), (QStringList{"2023/07/01", "0", "200000", "", "0", "30", "", "", "6666", ""}));
    KeepPicture(&w, QStringLiteral("zennenhi-months"));
    // The same action offers the month report now: the page in front decides.
    w.ePrint->trigger();
    QCOMPARE(offered, QStringList{QStringLiteral("[A4横]　売上前年同月比（客単価）")});
    TPrevX months;
    QVERIFY(m_printDlg->Reports().run(offered.front(), months, m_printDlg->Settings()));
    QVERIFY(pageTexts(months).contains(QStringLiteral("      9,230.76")));
    KeepReport(months, QStringLiteral("zennenhi-months"));

    // Back on the year page, a click on 2022 and leaving the page show 2022's months.
    w.PageControl1->setCurrentIndex(0);
    w.NenGrid->setCurrentCell(2, 1);
    // No double click here: the change of page itself loads the months of the chosen row.
    w.PageControl1->setCurrentIndex(1);
    QCOMPARE(w.TukiGrid->rowTexts(3).mid(1, 3), (QStringList{"2022/05/01", "0", "1000000"}));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_YearComparisonWindows::perParty()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addYears(t.db());
    QVERIFY(connectTo(t));
    TfmZennenhi2 w(*m_services, t.db(), nullptr, kToday);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("売上前年比（組単価）"));
    QCOMPARE(w.NenGrid->columnSpec(4).title, QStringLiteral("組数"));
    // 1,200,000 yen over two slips is 600000, 60.00 percent of the single slip's 1,000,000 in
    // 2022; the count ratio is 2 / 1, or 200.00.
    QCOMPARE(w.NenGrid->rowTexts(3).mid(1, 7), (QStringList{"2023", "1200000", "120.00", "2", "200.00", "600000", "60.00"}));
    QStringList offered;
    w.showReports = [&](const QStringList &names) { offered = names; };
    w.ePrint->trigger();
    QCOMPARE(offered, QStringList{QStringLiteral("[A4横]　売上前年比（組単価）")});
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(offered.front(), canvas, m_printDlg->Settings()));
    QCOMPARE(canvas.Title, QStringLiteral("売上前年比（組単価）"));
}

void tst_YearComparisonWindows::emptyDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    QVERIFY(connectTo(t));
    TfmZennenhi w(*m_services, t.db(), nullptr, kToday);
    w.show();
    // Two header rows and one more row stay when there are no years.
    QCOMPARE(w.NenGrid->rowCount(), 3);
    QCOMPARE(w.selectedYear(), 0);
    w.ePrint->trigger();
    w.PageControl1->setCurrentIndex(1);
    QCOMPARE(w.TukiGrid->rowCount(), 4);
    w.ePrint->trigger();
    // One message for each page's print attempt.
    QCOMPARE(m_messages->texts(), (QStringList{QStringLiteral("印刷するデータはありません。"), QStringLiteral("印刷するデータはありません。")}));

    // Made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<QWidget> party(m_registry->createChild(QStringLiteral("TfmZennenhi2"), *m_services, nullptr));
    QVERIFY(qobject_cast<TfmZennenhi2 *>(party.get()));
    QCOMPARE(party->objectName(), QStringLiteral("fmZennenhi2"));
}

QTEST_MAIN(tst_YearComparisonWindows)
#include "tst_yearcomparisonwindows.moc"
