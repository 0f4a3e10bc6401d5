// The two segment-sales windows offscreen on both engines: the month chosen at opening, the tabs
// and the drill-down, the measure list and the settings it follows, printing through the
// registry, the empty database, and pictures of the in-cell bars and weather pictures.
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "analysis/ui/Registrations.h"
#include "analysis/ui/SegmentSalesWindows.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/PagePlayback.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WeatherPictures.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTest>

namespace {

// Passed as today to the windows the tests build directly, so the figures do not depend on the
// clock. With the default settings the month window ends with this month.
const QDate kToday(2024, 3, 20);

// Adds one slip. `type` is bound twice, so GuestType and GuestAge get the same number, and when it
// is left out both are bound from an empty optional. The date is stored as given, even for a slip
// that starts after midnight.
void addSlip(Db &db, QDate date, qint64 yen, int man, std::optional<QTime> in, std::optional<QTime> out, std::optional<int> type = {})
{
    DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man, InTime, OutTime, GuestType, GuestAge) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.bind(0, date).bind(1, Currency::fromYen(yen)).bind(2, man).bind(3, in).bind(4, out).bind(5, type).bind(6, type);
    q.exec();
}

// February: one lunch; March: two mornings, a night, one after midnight, one without times.
void addBook(Db &db)
{
    // The expected texts in the tests follow from these rows: February has 1000 yen from 1 slip
    // and 1 guest, March 17500 yen from 5 slips and 8 guests. Changing one slip changes figures in
    // several tests.
    addSlip(db, QDate(2024, 2, 10), 1000, 1, QTime(12, 0), QTime(13, 0), 1);
    addSlip(db, QDate(2024, 3, 1), 3000, 2, QTime(9, 30), QTime(11, 0), 1);
    addSlip(db, QDate(2024, 3, 1), 1000, 1, QTime(9, 45), QTime(10, 30), 0);
    addSlip(db, QDate(2024, 3, 2), 9000, 3, QTime(21, 30), QTime(23, 0), 2);
    addSlip(db, QDate(2024, 3, 2), 4000, 2, QTime(0, 30), QTime(2, 0));
    // Both times at midnight stand for a slip without times. Its 500 yen count in the month's
    // sales but in no day part or hour, hence 17500 on the month tab and 17000 on the hourly one.
    // With Man 0 it adds a party but no guests.
    addSlip(db, QDate(2024, 3, 3), 500, 0, QTime(0, 0), QTime(0, 0), 7);
    DbQuery w(db, QStringLiteral("INSERT INTO tenki (Adate, tenki) VALUES (?, ?)"));
    // March 3 gets no weather row, so the day list has a day with sales and no weather.
    w.bind(0, QDate(2024, 3, 1)).bind(1, 2).exec();
    w.bind(0, QDate(2024, 3, 2)).bind(1, 13).exec();
}

// Collects the text items of all pages in page order. Each item stays a separate string, so
// contains() on the result asks for a whole item, not for a part of one.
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

// Each test builds its own database and window on top of the session objects made in init(). Since
// the windows are locals, they are gone before cleanup() takes those objects away.
class tst_SegmentSalesWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global rows make Qt Test run each test function once per engine row, with init() and
    // cleanup() around each run. Tests that need a database fetch the row with QFETCH_GLOBAL; the
    // others simply repeat.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void registered();
    void perGuest();
    void perParty();
    void emptyDatabase();
    void options();
    void settingsOutOfRange();
    void weatherPictures();

private:
    // Returns a bool instead of checking inside, because a failing QVERIFY leaves only the
    // function it stands in and the calling test would go on.
    bool connectTo(TestDatabase &t);

    // The members depend on those above them, as the constructor arguments in init() show, so this
    // order also suits their destruction in reverse.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<TfmPrevBox> m_preview;
    std::unique_ptr<TfmPrintDlg> m_printDlg;
};

// Builds a fresh session for each run. The messages come first, so that they are in place while
// the rest is built; Services needs the data module, and the print dialog needs its ini and the
// preview.
void tst_SegmentSalesWindows::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterAnalysisWindows(*m_registry);
    // Services gets plain pointers to the registry and the print dialog, while the test object
    // keeps the ownership. Both must be set before a window is created that prints or opens a
    // dialog through them.
    m_services->registry = m_registry.get();
    m_preview = std::make_unique<TfmPrevBox>();
    m_printDlg = std::make_unique<TfmPrintDlg>(m_dm->ini(), *m_preview);
    m_services->printDlg = m_printDlg.get();
}

// Takes the objects down by dependency: the dialog before the preview it refers to, the services
// before the registry and data module, and the messages last.
void tst_SegmentSalesWindows::cleanup()
{
    m_printDlg.reset();
    m_preview.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
}

bool tst_SegmentSalesWindows::connectTo(TestDatabase &t)
{
    // The session must point at the test database before it connects, and reload() follows only a
    // successful connection.
    PointSessionAt(*m_dm, t);
    if (!m_dm->connectDatabase())
        return false;
    m_dm->reload();
    return true;
}

void tst_SegmentSalesWindows::registered()
{
    QVERIFY(m_registry->isChild(QStringLiteral("TfmGuestPrice")));
    QVERIFY(m_registry->isChild(QStringLiteral("TfmGuestPrice2")));
}

// Walks one window through opening, the hourly tab, printing, a drill-down in February and another
// in March. The steps build on each other: the month chosen on the first tab decides what the
// later tabs and reports show.
void tst_SegmentSalesWindows::perGuest()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addBook(t.db());
    QVERIFY(connectTo(t));
    // Written before the window is built, because it takes the measure from ItemIndex as it opens.
    // Chart "1" goes with an enabled measure list.
    m_dm->ini().writeString(QStringLiteral("Analysis"), QStringLiteral("Chart"), QStringLiteral("1"));
    m_dm->ini().writeInteger(QStringLiteral("Analysis"), QStringLiteral("ItemIndex"), 1);
    TfmGuestPrice w(*m_services, t.db(), nullptr, kToday);
    w.resize(1100, 520);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("客層別売上集計表（客単価）"));
    QVERIFY(w.ComboBox1->isEnabled());
    QCOMPARE(w.ComboBox1->currentIndex(), 1);
    // The default window covers 24 months, up to the end of the month of kToday. The extra
    // parentheses keep the commas within the braces from splitting the macro's arguments.
    QCOMPARE(w.monthWindow(), (DateRange{QDate(2022, 4, 1), QDate(2024, 3, 31)}));
    // No period pickers or period actions: the month window comes from the settings.
    QVERIFY(w.StartDate->isHidden());
    QVERIFY(!w.eKongetu->isVisible());
    QVERIFY(w.eRefresh->isVisible());

    // The latest month is chosen at opening.
    QCOMPARE(w.TukiPriceGrid->rowCount(), 5);
    // Row 0 is the heading, 1 the total, 2 the average, and the months follow from row 3 in
    // ascending order. The unit price divides the sums and drops the fraction: 18500 / 9 gives
    // 2055.
    QCOMPARE(w.TukiPriceGrid->rowTexts(1).mid(1, 4), (QStringList{"合計 ", "18500", "9", "2055"}));
    // The average row divides sales and guests by the two months, but its unit price stays that of
    // the total, 2055, not the mean of 1000 and 2187.
    QCOMPARE(w.TukiPriceGrid->rowTexts(2).mid(1, 4), (QStringList{"平均 ", "9250", "4.5", "2055"}));
    // The last five columns are the day parts in the chosen measure, here guests: 2 + 1 in the
    // first, 3 + 2 in the last.
    QCOMPARE(w.TukiPriceGrid->rowTexts(4).mid(1, 9),
             (QStringList{"2024/03/01", "17500", "8", "2187", "3", "0", "0", "0", "5"}));
    QCOMPARE(w.Label1->text(), QStringLiteral("2024年 3月"));
    KeepPicture(&w, QStringLiteral("guest-month-bars"));

    // Showing 時間帯別 runs it on the chosen month.
    w.PageControl1->setCurrentIndex(6);
    // The slips of 9:30 and 9:45 share the hour of their InTime: 3000 + 1000 yen for 3 guests,
    // 1333 each.
    QCOMPARE(w.TimeZoneGrid->rowTexts(3).mid(1, 4), (QStringList{"9 時", "4000", "3", "1333"}));
    // The slip that starts at 0:30 is listed as hour 24, after the evening hours, and not as hour
    // 0 at the top.
    QCOMPARE(w.TimeZoneGrid->rowTexts(5).mid(1, 4), (QStringList{"24 時", "4000", "2", "2000"}));
    QCOMPARE(w.TimeZoneGrid->rowTexts(1).mid(1, 4), (QStringList{"合計 ", "17000", "8", "2125"}));

    // The print action offers the active tab's report; the registry prints it.
    QStringList offered;
    // Replaces the step that shows the report list, so the test sees the names offered and no
    // dialog has to be answered.
    w.showReports = [&](const QStringList &names) { offered = names; };
    w.ePrint->trigger();
    QCOMPARE(offered, QStringList{QStringLiteral("[A4横]　時間帯別売上集計表（客単価）")});
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(offered.front(), canvas, m_printDlg->Settings()));
    QCOMPARE(canvas.Title, QStringLiteral("時間帯別売上集計表（客単価）"));
    KeepReport(canvas, QStringLiteral("guest-hourly"));
    QVERIFY(pageTexts(canvas).contains(QStringLiteral("期間：2024年 3月")));

    // Another month chosen on the month tab, then drilled into day by day.
    w.PageControl1->setCurrentIndex(0);
    // Row 3 is February. Moving the current cell is enough to change the chosen month, as the
    // label shows.
    w.TukiPriceGrid->setCurrentCell(3, 1);
    QCOMPARE(w.Label1->text(), QStringLiteral("2024年 2月"));
    // The argument is the index of the tab whose grid was double-clicked; the window moves on to
    // the next tab.
    w.TukiPriceGridDblClick(0);
    QCOMPARE(w.PageControl1->currentIndex(), 1);
    QCOMPARE(w.DailyPriceGrid->rowTexts(3).mid(1, 3), (QStringList{"02/10 (土)　　", "1000", "1"}));
    for (int tab = 1; tab <= 3; ++tab)
        w.TukiPriceGridDblClick(tab);
    QCOMPARE(w.PageControl1->currentIndex(), 4);
    // The February slip has type 1, which addSlip also stored as GuestAge, and it appears here as
    // ２０代.
    QCOMPARE(w.AgePriceGrid->rowTexts(3).mid(1, 2), (QStringList{"２０代", "1000"}));
    w.TukiPriceGridDblClick(4);
    QCOMPARE(w.PageControl1->currentIndex(), 5);
    // 分類別 does not drill on the per-guest screen.
    w.TukiPriceGridDblClick(5);
    QCOMPARE(w.PageControl1->currentIndex(), 5);

    // March again, its days with weather and bars of the measure 客単価.
    w.PageControl1->setCurrentIndex(0);
    w.TukiPriceGrid->setCurrentCell(4, 1);
    w.ComboBox1->setCurrentIndex(2);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the handler is
    // called directly.
    w.ComboBox1Select();
    // In this measure a day part adds up the unit prices of its slips: 3000/2 + 1000/1 = 2500 and
    // 9000/3 + 4000/2 = 5000. Dividing the sums would give 1333 for the first.
    QCOMPARE(w.TukiPriceGrid->rowTexts(4).mid(5, 5), (QStringList{"2500", "0", "0", "0", "5000"}));
    w.TukiPriceGridDblClick(0);
    // Three fixed rows and the three March days with sales; days without slips get no row.
    QCOMPARE(w.DailyPriceGrid->rowCount(), 6);
    QCOMPARE(w.DailyPriceGrid->rowTexts(4).mid(1, 3), (QStringList{"03/02 (土)　　", "13000", "5"}));
    KeepPicture(&w, QStringLiteral("guest-days-weather"));
    TPrevX days;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("[A4横]　日別売上集計表（客単価）"), days, m_printDlg->Settings()));
    int pictures = 0;
    for (const PageItem &item : days.Page(0).items)
        pictures += item.kind == PageItemKind::Picture ? 1 : 0;
    // One picture for each of the three days, although weather is stored for two of them.
    QCOMPARE(pictures, 3);
    KeepReport(days, QStringLiteral("guest-daily"));
    QVERIFY(pageTexts(days).contains(QStringLiteral("期間：2024年 3月　５時間帯<客単価>")));

    // Closing keeps the measure.
    w.close();
    // The window opened with measure 1 and the list was moved to 2, so reading 2 shows that the
    // new choice was written; -1 would mean no stored value.
    QCOMPARE(m_dm->ini().readInteger(QStringLiteral("Analysis"), QStringLiteral("ItemIndex"), -1), 2);
    QVERIFY(m_messages->texts().isEmpty());
}

// The same book counted by parties: the third column is the number of slips, so March gives 17500
// / 5 = 3500 where the per-guest window divides by 8 guests.
void tst_SegmentSalesWindows::perParty()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addBook(t.db());
    QVERIFY(connectTo(t));
    m_dm->ini().writeString(QStringLiteral("Analysis"), QStringLiteral("Chart"), QStringLiteral("1"));
    TfmGuestPrice2 w(*m_services, t.db(), nullptr, kToday);
    w.resize(1100, 520);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("客層別売上集計表（組単価）"));
    QCOMPARE(w.ComboBox1->itemText(2), QStringLiteral("組単価"));
    QCOMPARE(w.TukiPriceGrid->columnSpec(3).title, QStringLiteral("組数"));
    QCOMPARE(w.TukiPriceGrid->rowTexts(4).mid(1, 4), (QStringList{"2024/03/01", "17500", "5", "3500"}));
    KeepPicture(&w, QStringLiteral("party-month-bars"));
    // 分類別 drills into 時間帯別 on this screen.
    w.TukiPriceGridDblClick(5);
    QCOMPARE(w.PageControl1->currentIndex(), 6);
    // The slip without times is missing here as a party too, leaving 4 slips and 17000 / 4 = 4250.
    QCOMPARE(w.TimeZoneGrid->rowTexts(1).mid(1, 4), (QStringList{"合計 ", "17000", "4", "4250"}));
    QStringList offered;
    w.showReports = [&](const QStringList &names) { offered = names; };
    w.ePrint->trigger();
    QCOMPARE(offered, QStringList{QStringLiteral("[A4横]　時間帯別売上集計表（組単価）")});
}

// Without slips the windows must still open, change tabs and answer the print action.
void tst_SegmentSalesWindows::emptyDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    QVERIFY(connectTo(t));
    TfmGuestPrice w(*m_services, t.db(), nullptr, kToday);
    w.show();
    // The three fixed rows and one more, so a grid without data keeps a row below the average.
    QCOMPARE(w.TukiPriceGrid->rowCount(), 4);
    // With no month to choose, the label shows December 1899 instead of staying empty.
    QCOMPARE(w.Label1->text(), QStringLiteral("1899年 12月"));
    QVERIFY(!w.ComboBox1->isEnabled());
    w.ePrint->trigger();
    // Comparing the whole list also proves that opening the window on no data gave no message of
    // its own.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("印刷するデータはありません。")});
    w.PageControl1->setCurrentIndex(3);
    QCOMPARE(w.GuestPriceGrid->rowCount(), 4);

    // The main window's action creates the per-party screen through the registry.
    std::unique_ptr<QWidget> party(m_registry->createChild(QStringLiteral("TfmGuestPrice2"), *m_services, nullptr));
    QVERIFY(qobject_cast<TfmGuestPrice2 *>(party.get()));
    QCOMPARE(party->objectName(), QStringLiteral("fmGuestPrice2"));
}

// オプション opens the options dialog on its page "資料・分析"; after OK the measure list follows
// [Analysis] Chart and the month tab takes the new window.
void tst_SegmentSalesWindows::options()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addBook(t.db());
    QVERIFY(connectTo(t));
    int page = -1;
    // Registers a plain QDialog under the name the window asks for. The second function receives
    // the page index, which the test keeps in `page`.
    m_registry->addDialog(
        QStringLiteral("TfmEnvOption"), [](Services &, QWidget *parent) { return std::make_unique<QDialog>(parent); },
        [&page](QWidget *, int item) { page = item; });
    int answer = QDialog::Rejected;
    // Takes the place of running the dialog. `answer` is captured by reference, so changing it
    // between two triggers turns Cancel into OK, and the settings are written only for OK. The
    // captured locals end with this test, so the hook must not be called after it.
    m_services->runDialog = [&](QDialog &) {
        if (answer == QDialog::Accepted) {
            m_dm->ini().writeString(QStringLiteral("Analysis"), QStringLiteral("Chart"), QStringLiteral("1"));
            m_dm->ini().writeString(QStringLiteral("Analysis"), QStringLiteral("Between"), QStringLiteral("-1"));
        }
        return answer;
    };
    TfmGuestPrice w(*m_services, t.db(), nullptr, kToday);
    QCOMPARE(w.TukiPriceGrid->rowCount(), 5);
    w.eOption->trigger();
    QCOMPARE(page, 4);
    QVERIFY(!w.ComboBox1->isEnabled()); // cancelled: nothing changes
    QCOMPARE(w.TukiPriceGrid->rowCount(), 5);
    answer = QDialog::Accepted;
    w.eOption->trigger();
    QVERIFY(w.ComboBox1->isEnabled());
    // Between "-1" narrows the window to March, leaving the three fixed rows and one month.
    QCOMPARE(w.TukiPriceGrid->rowCount(), 4);
    QCOMPARE(w.TukiPriceGrid->cellText(3, 1), QStringLiteral("2024/03/01"));
}

// Unusable settings must not stop the window from opening or raise a message: measure 9 falls back
// to the first one, and a Chart that is not a number leaves the measure list disabled.
void tst_SegmentSalesWindows::settingsOutOfRange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addBook(t.db());
    QVERIFY(connectTo(t));
    m_dm->ini().writeString(QStringLiteral("Analysis"), QStringLiteral("ItemIndex"), QStringLiteral("9"));
    m_dm->ini().writeString(QStringLiteral("Analysis"), QStringLiteral("Between"), QStringLiteral("-1"));
    m_dm->ini().writeString(QStringLiteral("Analysis"), QStringLiteral("Chart"), QStringLiteral("abc"));
    TfmGuestPrice w(*m_services, t.db(), nullptr, kToday);
    QCOMPARE(w.ComboBox1->currentIndex(), 0);
    QVERIFY(!w.ComboBox1->isEnabled());
    // One month back: March only, its sales as the day-part measure.
    QCOMPARE(w.TukiPriceGrid->rowTexts(3).mid(1, 9),
             (QStringList{"2024/03/01", "17500", "8", "2187", "4000", "0", "0", "0", "13000"}));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_SegmentSalesWindows::weatherPictures()
{
    // Samples that include the first code, 0, and the last, 30.
    for (int code : {0, 1, 15, 30}) {
        const QImage picture = WeatherPicture(code);
        QCOMPARE(picture.size(), QSize(WeatherPictureWidth, WeatherPictureHeight));
    }
    // Every code has a picture of its own; a code outside the list gives that of 0.
    for (int a = 0; a < WeatherPictureCount; ++a)
        for (int b = a + 1; b < WeatherPictureCount; ++b)
            QVERIFY2(WeatherPicture(a) != WeatherPicture(b), qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
    // 31 is the first code past the end and -1 the last before the start, so both bounds are
    // tested.
    QCOMPARE(WeatherPicture(31), WeatherPicture(0));
    QCOMPARE(WeatherPicture(-1), WeatherPicture(0));
    // Every picture on one sheet, for a look at them side by side.
    QImage sheet(WeatherPictureWidth * 8 * 3, WeatherPictureHeight * 4 * 3, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // Eight pictures to a row, each drawn at three times its size: picture 30 lands in column 6 of
    // row 3. The sheet has 32 cells, so a longer list needs more rows.
    for (int i = 0; i < WeatherPictureCount; ++i)
        p.drawImage(QRect((i % 8) * WeatherPictureWidth * 3, (i / 8) * WeatherPictureHeight * 3, WeatherPictureWidth * 3,
                          WeatherPictureHeight * 3),
                    WeatherPicture(i));
    // Painting has to end before the image is handed on, while the painter still exists.
    p.end();
    KeepPicture(sheet, QStringLiteral("weather-pictures"));
}

QTEST_MAIN(tst_SegmentSalesWindows)
#include "tst_segmentsaleswindows.moc"
