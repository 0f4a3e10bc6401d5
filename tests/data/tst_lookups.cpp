// The register lookups and the weather log on the real tables of both engines.
#include "TestDatabase.h"

#include "data/Lookups.h"
#include "data/WeatherLog.h"
#include "data/DbQuery.h"

#include <stdexcept>

namespace {

// The value of clsid decides how FoodsID is read: 1 makes it a food, 2 the number of another cost
// sheet. An empty optional leaves the line without a kind.
void addCostLine(Db &db, int costNo, int itemNo, int foodsId, std::optional<int> clsid)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, clsid) VALUES (?, ?, ?, ?)"));
    q.bind(0, costNo).bind(1, itemNo).bind(2, foodsId).bind(3, clsid).exec();
}

// The three address parts are optional so that a test can leave out any of them; LookupZipCode has
// to build its answer from what remains.
void addZip(Db &db, const QString &zip, std::optional<QString> a0, std::optional<QString> a1, std::optional<QString> a2)
{
    DbQuery q(db, QStringLiteral("INSERT INTO ZipDic (ZipCode, Address0, Address1, Address2) VALUES (?, ?, ?, ?)"));
    q.bind(0, zip).bind(1, a0).bind(2, a1).bind(3, a2).exec();
}

// Sets the place that UpdateWeatherLog looks up before it fetches. This is an UPDATE without a
// WHERE, so it relies on the FoundInfo row that comes with the schema and would do nothing on an
// empty table.
void choosePlace(Db &db, const QString &pref, const QString &city)
{
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET prefcode = ?, citycode = ?"));
    q.bind(0, pref).bind(1, city).exec();
}

// Plain numbers with no mark for NULL. A test that must tell NULL from 0 has to query the column
// itself, as the end of weatherLogKeepsFiguresThePageLacks does.
struct DayRow {
    int tenki;
    double kionH;
    double kionL;
    int kousui;
    int free1;
};

// Returns nullopt when the log has no row for the date, which keeps a day that was never stored
// apart from one stored with zeros.
std::optional<DayRow> day(Db &db, QDate date)
{
    DbQuery q(db, QStringLiteral("SELECT tenki, kionH, kionL, kousui, free1 FROM tenki WHERE Adate = ?"));
    q.bind(0, date);
    if (!q.first())
        return std::nullopt;
    return DayRow{q.integer(0), q.real(1), q.real(2), q.integer(3), q.integer(4)};
}

} // namespace

// Runs the register lookups and the weather log against a TestDatabase built in each test that
// needs one, once per engine. The lookup tests insert a few rows and compare the answers. The
// weather tests first choose a place in FoundInfo, then hand UpdateWeatherLog a lambda in place of
// the real page, so no network is needed, and check both the returned counts and the rows in
// tenki.
class tst_Lookups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void costGuards();
    void lastStockTake();
    void zipCode_data();
    void zipCode();
    void unitNames();
    void weatherLogOverwritesAndAppends();
    void weatherLogSkipsADayThatCannotBeStored();
    void weatherLogKeepsFiguresThePageLacks();
    void weatherLogWithoutPlace();
    void weatherLogFetchErrorReachesCaller();
    void weatherStatusText();
};

void tst_Lookups::costGuards()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addCostLine(t.db(), 1, 1, 5, 1);            // food 5 on sheet 1
    addCostLine(t.db(), 2, 1, 7, 2);            // sheet 7 is a component of sheet 2
    addCostLine(t.db(), 3, 1, 9, std::nullopt); // a line of no kind
    // The food number 5 and the sheet number 7 sit in the same FoodsID column, so a lookup that
    // ignored clsid would wrongly report 5 and 9 as parts.
    QVERIFY(!IsCostUsedAsPart(t.db(), 5));
    QVERIFY(IsCostUsedAsPart(t.db(), 7));
    QVERIFY(!IsCostUsedAsPart(t.db(), 9));
    // Sheet 2 owns a line but appears in no other sheet; owning parts does not make it one.
    QVERIFY(!IsCostUsedAsPart(t.db(), 2));

    QVERIFY(!IsCostSold(t.db(), 7));
    DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo) VALUES (?, ?, ?)"));
    q.bind(0, 1).bind(1, 1).bind(2, 7).exec();
    // A second line of the same sale with the same sheet: several matches must still give a plain
    // yes.
    q.bind(0, 1).bind(1, 2).bind(2, 7).exec();
    QVERIFY(IsCostSold(t.db(), 7));
    QVERIFY(!IsCostSold(t.db(), 5));
}

void tst_Lookups::lastStockTake()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // With no stock take on record the answer is an invalid date, not an error.
    QCOMPARE(GetLastAdjuDate(t.db()), QDate());
    DbQuery q(t.db(), QStringLiteral("INSERT INTO AdjuMast (CardNo, AdjuDate) VALUES (?, ?)"));
    q.bind(0, 1).bind(1, QDate(2024, 3, 31)).exec();
    // The latest date sits on card 2, neither the first nor the last inserted, so picking by card
    // number or by insertion order would give a wrong answer.
    q.bind(0, 2).bind(1, QDate(2024, 12, 31)).exec();
    q.bind(0, 3).bind(1, QDate(2024, 6, 30)).exec();
    // A card without a date, on the highest number, must not hide the real dates.
    q.bind(0, 4).bind(1, Null).exec();
    QCOMPARE(GetLastAdjuDate(t.db()), QDate(2024, 12, 31));
}

void tst_Lookups::zipCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("pref");
    QTest::addColumn<QString>("city");
    // The city is Address1 and Address2 joined without a space: 千代田区 and 丸の内 give 千代田区丸の内.
    QTest::newRow("typed with a hyphen") << "100-0005" << true << "東京都" << "千代田区丸の内";
    QTest::newRow("typed without") << "1000005" << true << "東京都" << "千代田区丸の内";
    // Without the hyphen this is 53000; two zeros are added at the end, giving the stored code
    // 5300000.
    QTest::newRow("five digits filled with zeros") << "530-00" << true << "大阪府" << "大阪市北区";
    QTest::newRow("missing town part") << "0600000" << true << "北海道" << "札幌市中央区";
    // Address0 and Address1 are both missing here, so pref is empty and city consists of Address2
    // alone.
    QTest::newRow("missing city part") << "9000000" << true << "" << "那覇市";
    QTest::newRow("not in the dictionary") << "999-9999" << false << "" << "";
}

void tst_Lookups::zipCode()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    QFETCH(QString, pref);
    QFETCH(QString, city);
    TestDatabase t(engine, TestSchema::Current);
    addZip(t.db(), QStringLiteral("1000005"), QStringLiteral("東京都"), QStringLiteral("千代田区"), QStringLiteral("丸の内"));
    addZip(t.db(), QStringLiteral("5300000"), QStringLiteral("大阪府"), QStringLiteral("大阪市北区"), QString());
    addZip(t.db(), QStringLiteral("0600000"), QStringLiteral("北海道"), QStringLiteral("札幌市中央区"), std::nullopt);
    addZip(t.db(), QStringLiteral("9000000"), std::nullopt, std::nullopt, QStringLiteral("那覇市"));
    const std::optional<ZipAddress> address = LookupZipCode(t.db(), typed);
    // This comparison comes first because QCOMPARE leaves the test on a mismatch; the parts are
    // then read only if there is an address, so the row for an unknown code stops here.
    QCOMPARE(address.has_value(), found);
    if (address) {
        QCOMPARE(address->pref, pref);
        QCOMPARE(address->city, city);
    }
}

void tst_Lookups::unitNames()
{
    QFETCH_GLOBAL(DbEngine, engine);
    {
        // This database is built without the TestSchema::Current argument, and FillUnitNames must
        // report that it has no list by returning an empty optional instead of throwing. The
        // braces destroy it before the next database is built.
        TestDatabase empty(engine);
        QVERIFY(!FillUnitNames(empty.db()));
    }
    TestDatabase t(engine, TestSchema::Current);
    // Removes any units the schema brings along, so that the size of 4 below counts the words
    // inserted here and nothing else.
    DbQuery(t.db(), QStringLiteral("DELETE FROM PricUnit")).exec();
    DbQuery q(t.db(), QStringLiteral("INSERT INTO PricUnit (Tani) VALUES (?)"));
    for (const char16_t *word : {u"個", u"kg", u"ｹｰｽ", u"g"})
        q.bind(0, QString::fromUtf16(word)).exec();
    const std::optional<QStringList> units = FillUnitNames(t.db());
    QVERIFY(units);
    QCOMPARE(units->size(), 4);
    // Compares the content without regard to order. The size check before it is needed as well,
    // because a set would hide a duplicate.
    QCOMPARE(QSet<QString>(units->begin(), units->end()), QSet<QString>({"個", "kg", "ｹｰｽ", "g"}));
    // sorted: Latin letters before katakana before kanji, "g" before "kg"
    QVERIFY(units->indexOf(QStringLiteral("g")) < units->indexOf(QStringLiteral("kg")));
    QVERIFY(units->indexOf(QStringLiteral("kg")) < units->indexOf(QStringLiteral("ｹｰｽ")));
    QVERIFY(units->indexOf(QStringLiteral("ｹｰｽ")) < units->indexOf(QStringLiteral("個")));
}

void tst_Lookups::weatherLogOverwritesAndAppends()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    choosePlace(t.db(), QStringLiteral("13 東京都"), QStringLiteral("4410 東京（東京）"));
    // The old figures all differ from those fetched for the same day, so each overwrite shows:
    // weather 8 becomes 2, high 10 becomes 18.5, low 2 becomes 9.2, rain 50 becomes 30.
    DbQuery q(t.db(), QStringLiteral("INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui, free1) VALUES (?, 8, 10, 2, 50, 7)"));
    q.bind(0, QDate(2024, 4, 1)).exec();

    QStringList asked;
    const WeatherLogUpdate update = UpdateWeatherLog(t.db(), [&asked](const QString &pref, const QString &point) {
        asked << pref << point;
        return QList<WeatherDay>{
            {QDate(2024, 4, 1), QStringLiteral("2"), 18.5, 9.2, 30},       // a day already in the log
            {QDate(2024, 4, 2), QStringLiteral("曇り"), 15, -1.5, 70},     // a new day, the weather as its name
            {QDate(), QStringLiteral("1"), 20, 10, 0},                     // no date: skipped
            {QDate(2024, 4, 4), QStringLiteral("晴れ 時々 雨"), {}, {}, {}}, // unknown weather text, no numbers
        };
    });
    // FoundInfo keeps code and name in one string, and the source gets only the part before the
    // space: "13 東京都" becomes "13". Two entries in the list also show that the source was called
    // once.
    QCOMPARE(asked, QStringList({"13", "4410"}));
    QVERIFY(update.placeChosen);
    // The day without a date counts as fetched but not as stored, hence 4 and 3.
    QCOMPARE(update.fetched, 4);
    QCOMPARE(update.stored, 3);

    const std::optional<DayRow> first = day(t.db(), QDate(2024, 4, 1));
    QVERIFY(first);
    QCOMPARE(first->tenki, 2);
    QCOMPARE(first->kionH, 18.5);
    QCOMPARE(first->kionL, 9.2);
    QCOMPARE(first->kousui, 30);
    QCOMPARE(first->free1, 7); // what the forecast does not carry stays
    const std::optional<DayRow> second = day(t.db(), QDate(2024, 4, 2));
    QVERIFY(second);
    // The name 曇り is turned into the number 8, while the first day's text "2" was taken as the
    // number itself.
    QCOMPARE(second->tenki, 8);
    QCOMPARE(second->kionL, -1.5);
    QCOMPARE(second->kousui, 70);
    const std::optional<DayRow> fourth = day(t.db(), QDate(2024, 4, 4));
    QVERIFY(fourth);
    // Weather text that is not recognised does not drop the day: it is stored with weather 0, and
    // its absent figures read back as 0.
    QCOMPARE(fourth->tenki, 0);
    QCOMPARE(fourth->kionH, 0.0);
    QCOMPARE(fourth->kousui, 0);
    // One row was overwritten and two were added, so the log holds 3; a second row for 1 April
    // would make it 4.
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM tenki")).toInt(), 3);
}

void tst_Lookups::weatherLogSkipsADayThatCannotBeStored()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    choosePlace(t.db(), QStringLiteral("13 東京都"), QStringLiteral("4410 東京（東京）"));
    // The database refuses a rain figure of 99, so that one day fails in the middle of the others.
    if (t->isPostgres()) {
        // PostgreSQL triggers call a function, so it has to exist before the trigger is created.
        // The $$ quoting lets the body contain 'refused' without doubling its quotes.
        t->exec(QStringLiteral("CREATE FUNCTION refuse99() RETURNS trigger AS $$ BEGIN IF NEW.kousui = 99 THEN "
                               "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tenki FOR EACH ROW EXECUTE FUNCTION refuse99()"));
    } else {
        // ABORT undoes the failing statement alone and leaves an open transaction usable. The
        // trigger covers INSERT only, which is enough because none of the three days is in the log
        // yet.
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tenki WHEN NEW.kousui = 99 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    const WeatherLogUpdate update = UpdateWeatherLog(t.db(), [](const QString &, const QString &) {
        return QList<WeatherDay>{{QDate(2024, 4, 1), QStringLiteral("1"), 10, 5, 0},
                                 {QDate(2024, 4, 2), QStringLiteral("1"), 10, 5, 99},
                                 {QDate(2024, 4, 3), QStringLiteral("15"), 8, 4, 80}};
    });
    QCOMPARE(update.fetched, 3);
    QCOMPARE(update.stored, 2);
    QVERIFY(day(t.db(), QDate(2024, 4, 1)));
    QVERIFY(!day(t.db(), QDate(2024, 4, 2)));
    // In PostgreSQL a failed statement blocks the rest of its transaction until a rollback, so
    // finding the day after the refused one shows that the failure was kept to a single day.
    QVERIFY(day(t.db(), QDate(2024, 4, 3)));
    QCOMPARE(WeatherLogStatusText(update), QStringLiteral("天気情報 2 件取得しました。（1 件は保存できませんでした）"));
}

// A figure the page gives as no number leaves what the log holds for a stored day; the past pages
// carry no rain, so their writer never touches kousui.
void tst_Lookups::weatherLogKeepsFiguresThePageLacks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    choosePlace(t.db(), QStringLiteral("13 東京都"), QStringLiteral("4410 東京（東京）"));
    DbQuery q(t.db(), QStringLiteral("INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui, free1) VALUES (?, 8, 10, 2, 50, 7)"));
    q.bind(0, QDate(2024, 4, 5)).exec();
    q.bind(0, QDate(2024, 4, 6)).exec();

    const WeatherLogUpdate update = UpdateWeatherLog(t.db(), [](const QString &, const QString &) {
        // Empty braces mean no number. 5 April lacks high and rain, so 10 and 50 stay while the
        // low goes from 2 to 4.5; 6 April lacks only the low, so 2 stays.
        return QList<WeatherDay>{{QDate(2024, 4, 5), QStringLiteral("1"), {}, 4.5, {}},
                                 {QDate(2024, 4, 6), QStringLiteral("15"), 11.0, {}, 80}};
    });
    QCOMPARE(update.stored, 2);
    const std::optional<DayRow> fifth = day(t.db(), QDate(2024, 4, 5));
    QVERIFY(fifth);
    QCOMPARE(fifth->tenki, 1);
    QCOMPARE(fifth->kionH, 10.0);
    QCOMPARE(fifth->kionL, 4.5);
    QCOMPARE(fifth->kousui, 50);
    const std::optional<DayRow> sixth = day(t.db(), QDate(2024, 4, 6));
    QVERIFY(sixth);
    QCOMPARE(sixth->kionH, 11.0);
    QCOMPARE(sixth->kionL, 2.0);
    QCOMPARE(sixth->kousui, 80);
    QCOMPARE(sixth->free1, 7);

    // The past pages' writer: a stored day keeps its rain, a new day has none.
    WeatherLogWriter past(t.db(), WeatherLogWriter::Rain::Leave);
    // The rain of 10 passed here must be ignored: the log keeps the 80 written by the update
    // above, while the high still moves from 11 to 13.
    past.write({QDate(2024, 4, 6), QStringLiteral("sun"), 13.0, 3.0, 10}, 1);
    past.write({QDate(2024, 4, 7), QStringLiteral("sun"), 14.0, 5.0, 10}, 1);
    QCOMPARE(day(t.db(), QDate(2024, 4, 6))->kousui, 80);
    QCOMPARE(day(t.db(), QDate(2024, 4, 6))->kionH, 13.0);
    // Asks for the column directly because the new day's rain must be NULL, which DayRow could not
    // tell from 0.
    DbQuery added(t.db(), QStringLiteral("SELECT kousui FROM tenki WHERE Adate = ?"));
    added.bind(0, QDate(2024, 4, 7));
    QVERIFY(added.first());
    QVERIFY(added.isNull(0));
}

void tst_Lookups::weatherLogWithoutPlace()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    int fetches = 0;
    // Returns a valid day and counts its calls, so a fetch made without a place would show up both
    // in the counter and in the result.
    auto source = [&fetches](const QString &, const QString &) {
        ++fetches;
        return QList<WeatherDay>{{QDate(2024, 4, 1), QStringLiteral("1"), 10, 5, 0}};
    };
    // Both parts are needed. Empty strings and "0" count as not chosen, and one missing part is
    // enough even when the other is filled in.
    for (const auto &[pref, city] : {std::pair<QString, QString>{"", ""}, {"13 東京都", "0"}, {"0", "4410 東京（東京）"}}) {
        choosePlace(t.db(), pref, city);
        const WeatherLogUpdate update = UpdateWeatherLog(t.db(), source);
        QVERIFY(!update.placeChosen);
        QCOMPARE(update.fetched, 0);
    }
    QCOMPARE(fetches, 0);

    choosePlace(t.db(), QStringLiteral("13 東京都"), QStringLiteral("4410 東京（東京）"));
    // A chosen place whose page gives no days also ends with 0 fetched; placeChosen is what tells
    // this case from the ones above.
    const WeatherLogUpdate none = UpdateWeatherLog(t.db(), [](const QString &, const QString &) { return QList<WeatherDay>(); });
    QVERIFY(none.placeChosen);
    QCOMPARE(none.fetched, 0);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM tenki")).toInt(), 0);
}

void tst_Lookups::weatherLogFetchErrorReachesCaller()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    choosePlace(t.db(), QStringLiteral("13 東京都"), QStringLiteral("4410 東京（東京）"));
    // The return type is spelled out because a body that only throws would be deduced as void and
    // would not fit a source returning days.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, UpdateWeatherLog(t.db(), [](const QString &, const QString &) -> QList<WeatherDay> {
        throw std::runtime_error("no connection");
    }));
    // The error must not leave a transaction open behind it, or later work on this connection
    // would end up inside it.
    QVERIFY(!t->inTransaction());
}

// Needs no database, yet still runs once per engine because the engine rows are global. The values
// in braces are placeChosen, fetched and stored.
void tst_Lookups::weatherStatusText()
{
    QCOMPARE(WeatherLogStatusText({true, 7, 7}), QStringLiteral("天気情報 7 件取得しました。"));
    QCOMPARE(WeatherLogStatusText({true, 0, 0}), QStringLiteral("天気情報 0 件取得しました。"));
    // Nothing stored is reported as a failure only when something was fetched; 0 of 0 above gets
    // the ordinary message.
    QCOMPARE(WeatherLogStatusText({true, 7, 0}), QStringLiteral("天気情報を保存できませんでした。"));
    // The number in brackets is fetched minus stored, here 7 - 5 = 2.
    QCOMPARE(WeatherLogStatusText({true, 7, 5}), QStringLiteral("天気情報 5 件取得しました。（2 件は保存できませんでした）"));
}

QTEST_GUILESS_MAIN(tst_Lookups)
#include "tst_lookups.moc"
