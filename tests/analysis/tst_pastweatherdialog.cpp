// The past-weather dialog offscreen against a loopback server, on both engines: the pages it asks
// for, what a run stores and reports, and what a failed page leaves.
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"
#include "WeatherFixtures.h"
#include "WeatherServer.h"

#include "analysis/ui/PastWeatherDialog.h"
#include "analysis/ui/Registrations.h"
#include "common/Conversions.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "widgets/ui/HeaderPanel.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QDate kToday(2023, 6, 15);

QString pastTarget(int year, int month)
{
    return QStringLiteral("/weather/jp/past/13/4410.html?c=%1&m=%2").arg(year).arg(month);
}

void choosePlace(Db &db, const QString &pref, const QString &city)
{
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET prefcode = ?, citycode = ?"));
    q.bind(0, pref).bind(1, city).exec();
}

int rows(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM tenki")).toInt();
}

// The log as text lines, in date order.
QStringList logRows(Db &db)
{
    QStringList out;
    DbQuery q(db, QStringLiteral("SELECT Adate, tenki, kionH, kionL, kousui, free1 FROM tenki ORDER BY Adate"));
    q.exec();
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(ShortDateText(q.date(0)), q.text(1), q.text(2), q.text(3), q.isNull(4) ? QStringLiteral("-") : q.text(4),
                        q.text(5));
    return out;
}

struct DayRow {
    int tenki;
    double kionH;
    double kionL;
};

std::optional<DayRow> day(Db &db, QDate date)
{
    DbQuery q(db, QStringLiteral("SELECT tenki, kionH, kionL FROM tenki WHERE Adate = ?"));
    q.bind(0, date);
    if (!q.first())
        return std::nullopt;
    return DayRow{q.integer(0), q.real(1), q.real(2)};
}

// A data module on a fresh database whose weather place is Tokyo, and a server for its pages.
struct Setup {
    explicit Setup(DbEngine engine) : t(engine, TestSchema::Current), services(dm)
    {
        PointSessionAt(dm, t);
        connected = dm.connectDatabase();
        dm.ini().writeString(QStringLiteral("Weather"), QStringLiteral("PastAddress"), server.address());
        // Long enough for any page of the server on a loaded machine; the server that never
        // answers is waited for one second.
        dm.ini().writeInteger(QStringLiteral("Weather"), QStringLiteral("Timeout"), 600);
        choosePlace(t.db(), QStringLiteral("13 東京都"), QStringLiteral("4410 東京（東京）"));
    }
    TestDatabase t;
    Tdm dm;
    Services services;
    WeatherServer server;
    bool connected = false;
};

void tick(TfmTenki &dialog, std::initializer_list<int> blocks)
{
    for (int i = 0; i < 6; ++i)
        dialog.CheckBox[i]->setChecked(false);
    for (int block : blocks)
        dialog.CheckBox[block]->setChecked(true);
}

} // namespace

class tst_PastWeatherDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void registeredAsADialog();
    void opensWithTheYearsAndThePlace();
    void storesABlockAndCountsTheRows();
    void everyBlockAsksItsFirstMonth();
    void iconsAndFigures();
    void failedPageLeavesTheLog_data();
    void failedPageLeavesTheLog();
    void failedBlockDoesNotStopTheOthers();
    void runIsOneTransaction();
    void noSecondRunWhileWaiting();
};

void tst_PastWeatherDialog::registeredAsADialog()
{
    WindowRegistry registry;
    RegisterAnalysisWindows(registry);
    QVERIFY(registry.has(QStringLiteral("TfmTenki")));
    QVERIFY(!registry.isChild(QStringLiteral("TfmTenki")));
    Tdm dm;
    Services services(dm);
    QVERIFY(!registry.createDialog(QStringLiteral("TfmTenki"), services, nullptr)); // no database
}

void tst_PastWeatherDialog::opensWithTheYearsAndThePlace()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Setup s(engine);
    QVERIFY(s.connected);
    int helpTopic = 0;
    s.services.openHelp = [&helpTopic](int topic) { helpTopic = topic; };
    TfmTenki dialog(s.services, QDate(2024, 1, 1));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("過去天気情報取得"));
    QCOMPARE(dialog.MsgLabel->caption(), QStringLiteral("天気情報サイトから過去の天気情報を取得します。"));
    QCOMPARE(dialog.prefLabel->text(), QStringLiteral("都道府県コード：13 東京都"));
    QCOMPARE(dialog.cityLabel->text(), QStringLiteral("都市コード　　：4410 東京（東京）"));
    QStringList years;
    for (int i = 0; i < dialog.ComboBox1->count(); ++i)
        years << dialog.ComboBox1->itemText(i);
    QCOMPARE(years, (QStringList{"2019", "2020", "2021", "2022", "2023", "2024"}));
    QCOMPARE(dialog.ComboBox1->currentText(), QStringLiteral("2024"));
    QStringList blocks;
    for (QCheckBox *box : dialog.CheckBox) {
        blocks << box->text();
        QVERIFY(!box->isChecked());
    }
    QCOMPARE(blocks, (QStringList{" 1月・ 2月", " 3月・ 4月", " 5月・ 6月", " 7月・ 8月", " 9月・10月", "11月・12月"}));
    QCOMPARE(dialog.Gauge1->value(), 0);

    // Nothing ticked: nothing asked.
    dialog.Button1Click();
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("取得月の選択がありません！"));
    QCOMPARE(s.server.requests(), QStringList());
    // A new choice clears the outcome.
    dialog.CheckBox[2]->click();
    QCOMPARE(dialog.statusPanel(0)->text(), QString());

    dialog.Button4->click();
    QCOMPARE(helpTopic, 36);
}

void tst_PastWeatherDialog::storesABlockAndCountsTheRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Setup s(engine);
    QVERIFY(s.connected);
    ScriptedMessages messages;
    const QList<PastFixtureDay> fixture = PastFixtureDays(2023, 1);
    s.server.serve(pastTarget(2023, 1), PastFixturePage(fixture));
    TfmTenki dialog(s.services, kToday);
    tick(dialog, {0});

    dialog.Button1Click();
    QCOMPARE(s.server.requests(), QStringList{QStringLiteral("/weather/jp/past/13/4410.html?c=2023&m=1")});
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("データ取得に成功しました。"));
    QCOMPARE(dialog.statusPanel(1)->text(), QStringLiteral("59/59"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)?\\(\\d+(\\.\\d+)?\\)$")).match(dialog.statusPanel(2)->text()).hasMatch(),
             qPrintable(dialog.statusPanel(2)->text()));
    QCOMPARE(dialog.Gauge1->value(), 0);
    QCOMPARE(rows(s.t.db()), 59);
    const std::optional<DayRow> second = day(s.t.db(), QDate(2023, 1, 2)); // "clouds", 9, -2
    QVERIFY(second);
    QCOMPARE(second->tenki, 8);
    QCOMPARE(second->kionH, 9.0);
    QCOMPARE(second->kionL, -2.0);
    QCOMPARE(messages.texts(), QStringList());

    // The same block again changes rows and adds none.
    DbQuery change(s.t.db(), QStringLiteral("UPDATE tenki SET tenki = 30, kionH = 40 WHERE Adate = ?"));
    change.bind(0, QDate(2023, 1, 2)).exec();
    dialog.Button1Click();
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("データ取得に成功しました。"));
    QCOMPARE(dialog.statusPanel(1)->text(), QStringLiteral("0/59"));
    QCOMPARE(day(s.t.db(), QDate(2023, 1, 2))->tenki, 8);
    QCOMPARE(day(s.t.db(), QDate(2023, 1, 2))->kionH, 9.0);
}

void tst_PastWeatherDialog::everyBlockAsksItsFirstMonth()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Setup s(engine);
    QVERIFY(s.connected);
    QStringList targets;
    for (int month = 1; month <= 11; month += 2) {
        targets << pastTarget(2021, month);
        s.server.serve(targets.last(), PastFixturePage(PastFixtureDays(2021, month)));
    }
    TfmTenki dialog(s.services, kToday);
    dialog.ComboBox1->setCurrentText(QStringLiteral("2021"));
    tick(dialog, {0, 1, 2, 3, 4, 5});
    dialog.Button1Click();
    QCOMPARE(s.server.requests(), targets);
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("データ取得に成功しました。"));
    QCOMPARE(dialog.statusPanel(1)->text(), QStringLiteral("365/365"));
}

// Icons other than the four names (letter case counts) store 0; temperatures are numbers; a day
// whose high or low is no number is not stored and leaves its row as it was.
void tst_PastWeatherDialog::iconsAndFigures()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Setup s(engine);
    QVERIFY(s.connected);
    QList<PastFixtureDay> fixture = PastFixtureDays(2023, 1);
    fixture[0].icon = QStringLiteral("Sun");
    fixture[1].icon = QStringLiteral("sleet");
    fixture[2].icon = QStringLiteral("clouds");
    fixture[3].icon = QStringLiteral("snow");
    fixture[4].icon = QStringLiteral("rain");
    fixture[5].icon = QStringLiteral("sun");
    fixture[5].high = QStringLiteral("12.5");
    fixture[6].high = QStringLiteral("---");
    fixture[7].low = QStringLiteral("---");
    s.server.serve(pastTarget(2023, 1), PastFixturePage(fixture));
    DbQuery stored(s.t.db(), QStringLiteral("INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui) VALUES (?, 8, 10, 2, 50)"));
    stored.bind(0, QDate(2023, 1, 8)).exec();

    TfmTenki dialog(s.services, kToday);
    tick(dialog, {0});
    dialog.Button1Click();
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("データ取得に成功しました。"));
    QCOMPARE(dialog.statusPanel(1)->text(), QStringLiteral("57/58"));
    const int codes[] = {0, 0, 8, 23, 15, 1};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(day(s.t.db(), QDate(2023, 1, 1 + i))->tenki, codes[i]);
    QCOMPARE(day(s.t.db(), QDate(2023, 1, 6))->kionH, 12.5);
    QVERIFY(!day(s.t.db(), QDate(2023, 1, 7)));
    const std::optional<DayRow> kept = day(s.t.db(), QDate(2023, 1, 8));
    QVERIFY(kept);
    QCOMPARE(kept->tenki, 8);
    QCOMPARE(kept->kionH, 10.0);
    QCOMPARE(kept->kionL, 2.0);
}

void tst_PastWeatherDialog::failedPageLeavesTheLog_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("asked");
    QTest::newRow("404") << "404" << "過去天気（2023年1月）：サーバーの応答が HTTP 404 でした。" << 1;
    QTest::newRow("never answers") << "never" << "過去天気（2023年1月）：1 秒以内に応答がありませんでした。" << 1;
    QTest::newRow("no calendar") << "marker" << "過去天気（2023年1月）：カレンダーの目印「<!---calendar--->」がありません。" << 1;
    QTest::newRow("place not chosen") << "place" << "基本情報で天気情報の都道府県と都市が選ばれていません。" << 0;
    QTest::newRow("address no URL") << "address" << "設定 [Weather] PastAddress の「weather.example.jp」は" << 0;
}

void tst_PastWeatherDialog::failedPageLeavesTheLog()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, failure);
    QFETCH(QString, cause);
    QFETCH(int, asked);
    Setup s(engine);
    QVERIFY(s.connected);
    ScriptedMessages messages;
    const QString target = pastTarget(2023, 1);
    const QList<PastFixtureDay> fixture = PastFixtureDays(2023, 1);
    if (failure == u"never") {
        s.server.serveNothing(target);
        s.dm.ini().writeInteger(QStringLiteral("Weather"), QStringLiteral("Timeout"), 1);
    }
    else if (failure == u"marker")
        s.server.serve(target, PastFixturePage(fixture, false, false));
    else if (failure != u"404")
        s.server.serve(target, PastFixturePage(fixture));
    if (failure == u"place")
        choosePlace(s.t.db(), QStringLiteral("13 東京都"), QString());
    if (failure == u"address")
        s.dm.ini().writeString(QStringLiteral("Weather"), QStringLiteral("PastAddress"), QStringLiteral("weather.example.jp"));
    DbQuery stored(s.t.db(), QStringLiteral("INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui, free1) VALUES (?, 8, 10, 2, 50, 3)"));
    stored.bind(0, QDate(2023, 1, 5)).exec();
    const QStringList before = logRows(s.t.db());

    TfmTenki dialog(s.services, kToday);
    tick(dialog, {0});
    dialog.Button1Click();
    QCOMPARE(s.server.requests().size(), asked);
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("データ取得に失敗しました。"));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.last().startsWith(QStringLiteral("データ取得に失敗しました。\n") + cause), qPrintable(messages.last()));
    QCOMPARE(logRows(s.t.db()), before);
    QVERIFY(dialog.Button1->isEnabled());
}

// Blocks 1 and 3 with page 3 missing: block 1 is stored, and the run reports the failure of month 3.
void tst_PastWeatherDialog::failedBlockDoesNotStopTheOthers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Setup s(engine);
    QVERIFY(s.connected);
    ScriptedMessages messages;
    s.server.serve(pastTarget(2023, 1), PastFixturePage(PastFixtureDays(2023, 1)));
    TfmTenki dialog(s.services, kToday);
    tick(dialog, {0, 1});
    dialog.Button1Click();
    QCOMPARE(s.server.requests(), (QStringList{pastTarget(2023, 1), pastTarget(2023, 3)}));
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("データ取得に失敗しました。"));
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("データ取得に失敗しました。\n過去天気（2023年3月）：サーバーの応答が HTTP 404 でした。")});
    QCOMPARE(dialog.statusPanel(1)->text(), QStringLiteral("59/59"));
    QCOMPARE(rows(s.t.db()), 59);
    dialog.show();
    KeepPicture(&dialog, QStringLiteral("failed-block"));
}

// The database refuses one day of the run: no day of it is stored.
void tst_PastWeatherDialog::runIsOneTransaction()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Setup s(engine);
    QVERIFY(s.connected);
    ScriptedMessages messages;
    if (s.t->isPostgres()) {
        s.t->exec(QStringLiteral("CREATE FUNCTION refuse99() RETURNS trigger AS $$ BEGIN IF NEW.kionH = 99 THEN "
                                 "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        s.t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tenki FOR EACH ROW EXECUTE FUNCTION refuse99()"));
    } else {
        s.t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tenki WHEN NEW.kionH = 99 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    QList<PastFixtureDay> fixture = PastFixtureDays(2023, 1);
    fixture[40].high = QStringLiteral("99");
    s.server.serve(pastTarget(2023, 1), PastFixturePage(fixture));
    TfmTenki dialog(s.services, kToday);
    tick(dialog, {0});
    dialog.Button1Click();
    QCOMPARE(dialog.statusPanel(0)->text(), QStringLiteral("データ取得に失敗しました。"));
    QCOMPARE(dialog.statusPanel(1)->text(), QString());
    QCOMPARE(rows(s.t.db()), 0);
    QVERIFY(!messages.texts().isEmpty());
    QCOMPARE(messages.last(), QStringLiteral("データ取得に失敗しました。\n取得したデータを保存できませんでした。"));
}

// While a page is awaited the window takes events, but neither 取得 nor 閉じる starts anything.
void tst_PastWeatherDialog::noSecondRunWhileWaiting()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Setup s(engine);
    QVERIFY(s.connected);
    s.server.serve(pastTarget(2023, 1), PastFixturePage(PastFixtureDays(2023, 1)));
    TfmTenki dialog(s.services, kToday);
    dialog.show();
    tick(dialog, {0});
    bool checked = false;
    s.server.onRequest = [&](const QString &) {
        if (checked)
            return;
        checked = true;
        QVERIFY(dialog.running());
        QVERIFY(!dialog.Button1->isEnabled());
        QVERIFY(!dialog.Button2->isEnabled());
        dialog.Button1Click();
        static_cast<QDialog &>(dialog).reject();
    };
    dialog.Button1Click();
    QVERIFY(checked);
    QCOMPARE(s.server.requests().size(), 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.statusPanel(1)->text(), QStringLiteral("59/59"));
    QVERIFY(dialog.Button1->isEnabled());
}

QTEST_MAIN(tst_PastWeatherDialog)
#include "tst_pastweatherdialog.moc"
