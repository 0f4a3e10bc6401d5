// Segment sales per guest and per party on both engines: the seven breakdowns' figures on a small
// March, the day parts and their measures, the filters of the totals, the grid's average row and
// maxima, the settings the screens read, and the report's pages.
#include "TestDatabase.h"

#include "analysis/SegmentSales.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/SqliteParallelRead.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"
#include "sales/SalesSlip.h"

#include <QTest>

namespace {

// One row for SaleMast. An empty optional is stored as NULL, which differs from 0: guest type 0 is
// a type of its own. The customer stays 0 for a slip without one, so a list may leave the last
// value out.
struct Slip {
    QDate date;
    std::optional<int> man;
    std::optional<int> woman;
    qint64 yen;
    std::optional<QTime> in;
    std::optional<QTime> out;
    std::optional<int> type;
    std::optional<int> age;
    qint64 customer = 0;
};

// Amounts are given in whole yen and stored in ten-thousandths: 7,000 yen becomes 70000000. The
// bind positions count from 0 in the order of the column list, so a new column needs its place in
// the list, a question mark and a bind that agree.
void addSlip(Db &db, const Slip &s)
{
    DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man, Woman, InTime, OutTime, GuestType, GuestAge, "
                                 "CustomerID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.bind(0, s.date).bind(1, Currency::fromYen(s.yen)).bind(2, s.man).bind(3, s.woman).bind(4, s.in).bind(5, s.out);
    q.bind(6, s.type).bind(7, s.age).bind(8, s.customer);
    q.exec();
}

// The March of the examples: two morning slips, a night slip at 21:30, one after midnight without
// a guest type, one without times or guests of an unknown type.
void addMarch(Db &db)
{
    // The five slips make the totals in breakdowns_data(): 3,000 + 1,000 + 9,000 + 4,000 + 500 =
    // 17,500 yen and 2 + 1 + 3 + 2 + 0 = 8 guests.
    addSlip(db, {QDate(2024, 3, 1), 1, 1, 3000, QTime(9, 30), QTime(11, 0), 1, 0});
    addSlip(db, {QDate(2024, 3, 1), 1, std::nullopt, 1000, QTime(9, 45), QTime(10, 30), 0, 1});
    addSlip(db, {QDate(2024, 3, 2), 1, 2, 9000, QTime(21, 30), QTime(23, 0), 2, 2});
    // The arrival at 0:30 is hour 24 of the night part, while the slip stays on its stored date,
    // Saturday March 2. Type and age are NULL, so both guest breakdowns leave it out.
    addSlip(db, {QDate(2024, 3, 2), 2, std::nullopt, 4000, QTime(0, 30), QTime(2, 0), std::nullopt, std::nullopt});
    // 0:00 to 0:00 counts as no times at all, zero guests leave the spend undefined, and the codes
    // 7 and 9 have no name.
    addSlip(db, {QDate(2024, 3, 3), std::nullopt, std::nullopt, 500, QTime(0, 0), QTime(0, 0), 7, 9});
}

// Both ends belong to the period.
const DateRange kMarch{QDate(2024, 3, 1), QDate(2024, 3, 31)};

// The split reads' fixture: three classes, customers of each, of none and of a code with no class,
// and the weather of three March days.
void addClassesAndWeather(TestDatabase &t)
{
    // The class codes cover what a join has to get along with: customer 3 has none, customer 4 has
    // one without a ClsCusto row, and customers 1 and 5 share class 01.
    t->exec(QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES ('01', '法人'), ('02', '個人'), ('03', '団体')"));
    t->exec(QStringLiteral("INSERT INTO Customer (ID, CustomerNo, CustomerName, ClsCode) VALUES (1, '1', 'A', '01'), (2, '2', 'B', '02'), "
                           "(3, '3', 'C', NULL), (4, '4', 'D', '99'), (5, '5', 'E', '01'), "
                           "(6, '6', 'F', '03')"));
    t->exec(QStringLiteral("INSERT INTO tenki (Adate, tenki) VALUES ('2024-03-01', 1), ('2024-03-02', 3), ('2024-03-17', 2)"));
}

// `count` slips, the i-th (from 1) of ID i * `idStep`: every even one in March 2024, every odd one
// on the date `otherDate` gives (an SQL expression of i). Amounts in ten-thousandths of a yen that
// per guest are no exact binary fractions; every form of times, guests, types and customers.
void addGeneratedSlips(TestDatabase &t, int count, int idStep, const QString &otherDate)
{
    // The counter i drives each column by its remainder, so the slips are the same on every run.
    // Even ones fall on March 1 plus (i / 2 mod 31) days: i = 62 gives 31 mod 31 = 0, March 1
    // again. The amount of i = 1 is 7919 + 1 = 7920 ten-thousandths, 0.792 yen. The customer is i
    // mod 7, so 0 means none. date() with a day offset and printf() are SQLite's functions, and
    // the tests that call this skip PostgreSQL.
    t->exec(QStringLiteral("INSERT INTO SaleMast (ID, SalesDate, SumTotal, Man, Woman, InTime, OutTime, GuestType, GuestAge, CustomerID) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
            + QString::number(count) + QStringLiteral(") SELECT i * ") + QString::number(idStep)
            + QStringLiteral(", CASE WHEN i % 2 = 0 THEN date('2024-03-01', '+' || (i / 2 % 31) || ' days') ELSE ") + otherDate
            + QStringLiteral(
                " END, i * 7919 % 20000000 + 1, CASE WHEN i % 7 = 0 THEN NULL ELSE i % 4 END, CASE WHEN i % 5 = 0 THEN NULL ELSE i % 3 END, "
                "CASE WHEN i % 11 = 0 THEN NULL WHEN i % 13 = 0 THEN '00:00:00' ELSE printf('%02d:%02d:00', i * 5 % 24, i * 7 % 60) END, "
                "CASE WHEN i % 13 = 0 OR i % 17 = 0 THEN '00:00:00' ELSE printf('%02d:%02d:00', (i * 5 + 1) % 24, i * 7 % 60) END, "
                "CASE WHEN i % 9 = 0 THEN NULL WHEN i % 10 = 0 THEN -1 ELSE i % 6 END, "
                "CASE WHEN i % 8 = 0 THEN NULL WHEN i % 12 = 0 THEN -1 ELSE i % 8 END, i % 7 FROM n"));
}

// A row as "axis|sales|guests|spend|mor,lun,tea,din,nig".
QString rowText(const SegmentRow &r)
{
    QStringList parts;
    for (qint64 v : r.dayParts)
        parts << QString::number(v);
    // The arg() with five texts puts them in at once, so a percent sign within one is not taken
    // for a placeholder. The axis is trimmed because the daily one ends in wide spaces. "-" stands
    // for a spend that does not exist for want of guests, as in "日曜日|500|0|-|0,0,0,0,0".
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(r.axisText.trimmed(), r.sumPrice.toString(), QString::number(r.numGuest),
             r.custPrice ? QString::number(*r.custPrice) : QStringLiteral("-"), parts.join(u','));
}

// Keeps the order of the result, whose first row is the total, so a list that is not empty starts
// with 合計.
QStringList rowsText(const SegmentResult &r)
{
    QStringList out;
    for (const SegmentRow &row : r.rows)
        out << rowText(row);
    return out;
}

// The page counts from 0. Each text item is one entry with its padding, so a search for a text has
// to give the spaces too.
QStringList pageTexts(const TPrevX &canvas, int page)
{
    QStringList out;
    for (const PageItem &item : canvas.Page(page).items)
        if (item.kind == PageItemKind::Text)
            out << item.text;
    return out;
}

} // namespace

// The data columns keep their values in a QVariant, so these types must be known to the meta-type
// system before the first addColumn() or QFETCH that names them.
Q_DECLARE_METATYPE(SegmentUnit)
Q_DECLARE_METATYPE(SegmentKind)
Q_DECLARE_METATYPE(DateRange)

class tst_SegmentSales : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test runs once per engine row; those without a database simply repeat the same check.
    void initTestCase_data() { AddEngineRows(); }
    void breakdowns_data();
    void breakdowns();
    void dayPartBoundaries_data();
    void dayPartBoundaries();
    void guestNotEntered_data();
    void guestNotEntered();
    void spendMeasureIsCut();
    void customerClassTotalCoversEverySlip();
    void dailyWeather();
    void emptyPeriodHasNoRows();
    void monthEdges_data();
    void monthEdges();
    void moneyKeepsEveryTenThousandth_data();
    void moneyKeepsEveryTenThousandth();
    void sumsBeyondRangeRaise();
    void classesInJapaneseOrder();
    void otherStoredFormsReadAsSqlReadsThem();
    void splitReadSumsAsOneConnection_data();
    void splitReadSumsAsOneConnection();
    void monthSplitReadSumsAsOneConnection_data();
    void monthSplitReadSumsAsOneConnection();
    void saveWhileAMonthIsRead();
    void monthWindow_data();
    void monthWindow();
    void settings_data();
    void settings();
    void averageRow_data();
    void averageRow();
    void gridAverageAndMaxima();
    void gridOfTotalOnlyIsEmpty();
    void selectedMonth();
    void reportPages_data();
    void reportPages();
    void reportHeadAndTotals();
};

void tst_SegmentSales::breakdowns_data()
{
    QTest::addColumn<SegmentUnit>("unit");
    QTest::addColumn<SegmentKind>("kind");
    QTest::addColumn<int>("measure");
    QTest::addColumn<QStringList>("expected");
    const auto G = SegmentUnit::Guest;
    const auto P = SegmentUnit::Party;
    // The slip of 500 yen without times is in the 17,500 but in no day part: 4,000 + 13,000 make
    // only 17,000.
    QTest::newRow("monthly sales") << G << SegmentKind::Monthly << 0
                                   << QStringList{"合計|17500|8|2187|4000,0,0,0,13000", "2024/03/01|17500|8|2187|4000,0,0,0,13000"};
    // Guests by arrival: 2 + 1 in the morning and 3 + 2 at night. They add up to all 8, as the
    // slip without times has no guests.
    QTest::newRow("monthly guests") << G << SegmentKind::Monthly << 1
                                    << QStringList{"合計|17500|8|2187|3,0,0,0,5", "2024/03/01|17500|8|2187|3,0,0,0,5"};
    // Each slip's own spend summed: 1,500 + 1,000 in the morning, 3,000 + 2,000 at night.
    QTest::newRow("monthly spend") << G << SegmentKind::Monthly << 2
                                   << QStringList{"合計|17500|8|2187|2500,0,0,0,5000", "2024/03/01|17500|8|2187|2500,0,0,0,5000"};
    QTest::newRow("measure out of range reads sales")
        << G << SegmentKind::Monthly << 7 << QStringList{"合計|17500|8|2187|4000,0,0,0,13000", "2024/03/01|17500|8|2187|4000,0,0,0,13000"};
    // By hour the slip without times drops out of the total as well: 17,500 - 500 = 17,000, and
    // 17,000 / 8 = 2,125. The day parts stay 0 in this breakdown. The arrival at 0:30 sorts last,
    // as hour 24, and not first as hour 0.
    QTest::newRow("hourly") << G << SegmentKind::Hourly << 0
                            << QStringList{"合計|17000|8|2125|0,0,0,0,0", "9 時|4000|3|1333|0,0,0,0,0", "21 時|9000|3|3000|0,0,0,0,0",
                                           "24 時|4000|2|2000|0,0,0,0,0"};
    // Saturday holds the 9,000 and the 4,000 of the arrival at 0:30, which is not moved to the day
    // before: 13,000 / 5 guests = 2,600. Sunday has sales but no guests, hence no spend.
    QTest::newRow("weekday") << G << SegmentKind::Weekday << 0
                             << QStringList{"合計|17500|8|2187|4000,0,0,0,13000", "金曜日|4000|3|1333|4000,0,0,0,0",
                                            "土曜日|13000|5|2600|0,0,0,0,13000", "日曜日|500|0|-|0,0,0,0,0"};
    // The slip with a NULL type takes its 4,000 yen and 2 guests out of the total: 13,500 / 6 =
    // 2,250. Type 7 has no name and shows as "--", yet its 500 yen count.
    QTest::newRow("guest type") << G << SegmentKind::GuestType << 0
                                << QStringList{"合計|13500|6|2250|4000,0,0,0,9000", "シングル|1000|1|1000|1000,0,0,0,0",
                                               "カップル|3000|2|1500|3000,0,0,0,0", "ファミリー|9000|3|3000|0,0,0,0,9000",
                                               "--|500|0|-|0,0,0,0,0"};
    // Ages 0, 1 and 2 are the teens, twenties and thirties, and 9 shows as "--". The rows follow
    // the code, not the sales or the date.
    QTest::newRow("guest age") << G << SegmentKind::GuestAge << 0
                               << QStringList{"合計|13500|6|2250|4000,0,0,0,9000", "１０代|3000|2|1500|3000,0,0,0,0",
                                              "２０代|1000|1|1000|1000,0,0,0,0", "３０代|9000|3|3000|0,0,0,0,9000",
                                              "--|500|0|-|0,0,0,0,0"};
    // A party is one slip whatever its number of guests: 17,500 / 5 = 3,500, and the guests
    // measure counts slips, two in the morning and two at night.
    QTest::newRow("party monthly") << P << SegmentKind::Monthly << 1
                                   << QStringList{"合計|17500|5|3500|2,0,0,0,2", "2024/03/01|17500|5|3500|2,0,0,0,2"};
    // With one party per slip, the slip's spend is its whole amount, so measure 2 gives the
    // figures of the sales.
    QTest::newRow("party spend is sales") << P << SegmentKind::Monthly << 2
                                          << QStringList{"合計|17500|5|3500|4000,0,0,0,13000", "2024/03/01|17500|5|3500|4000,0,0,0,13000"};
    // Four slips have times, so 17,000 / 4 = 4,250.
    QTest::newRow("party hourly") << P << SegmentKind::Hourly << 0
                                  << QStringList{"合計|17000|4|4250|0,0,0,0,0", "9 時|4000|2|2000|0,0,0,0,0", "21 時|9000|1|9000|0,0,0,0,0",
                                                 "24 時|4000|1|4000|0,0,0,0,0"};
}

void tst_SegmentSales::breakdowns()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentUnit, unit);
    QFETCH(SegmentKind, kind);
    QFETCH(int, measure);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addMarch(t.db());
    // A slip of another month stays out.
    addSlip(t.db(), {QDate(2024, 4, 1), 5, 5, 99999, QTime(12, 0), QTime(13, 0), 1, 1});
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), unit, kind, measure, kMarch));
    // The order of the rows is part of the comparison, not just their figures.
    QCOMPARE(rowsText(r), expected);
}

void tst_SegmentSales::guestNotEntered_data()
{
    QTest::addColumn<SegmentKind>("kind");
    QTest::addColumn<bool>("saved");          // through the slip save, none chosen; else stored as given
    QTest::addColumn<std::optional<int>>("code");
    QTest::addColumn<QStringList>("expected");
    const auto T = SegmentKind::GuestType;
    const auto A = SegmentKind::GuestAge;
    // What is left when the second slip (10,000 yen, 3 guests) is not counted: the first slip's
    // 3,000 yen and 2 guests, whose type 1 is カップル and whose age 1 is ２０代.
    const QStringList typeOnly{"合計|3000|2|1500|0,3000,0,0,0", "カップル|3000|2|1500|0,3000,0,0,0"};
    const QStringList ageOnly{"合計|3000|2|1500|0,3000,0,0,0", "２０代|3000|2|1500|0,3000,0,0,0"};
    QTest::newRow("type saved, none chosen") << T << true << std::optional<int>() << typeOnly;
    QTest::newRow("age saved, none chosen") << A << true << std::optional<int>() << ageOnly;
    QTest::newRow("type -1 of older versions") << T << false << std::optional<int>(-1) << typeOnly;
    QTest::newRow("age -1 of older versions") << A << false << std::optional<int>(-1) << ageOnly;
    // A code without a name counts: 3,000 + 10,000 = 13,000 over 2 + 3 guests is 2,600, and the
    // "--" row's 10,000 / 3 is cut to 3333.
    QTest::newRow("type 7") << T << false << std::optional<int>(7)
                            << QStringList{"合計|13000|5|2600|0,13000,0,0,0", "カップル|3000|2|1500|0,3000,0,0,0",
                                           "--|10000|3|3333|0,10000,0,0,0"};
    QTest::newRow("age 7") << A << false << std::optional<int>(7)
                           << QStringList{"合計|13000|5|2600|0,13000,0,0,0", "２０代|3000|2|1500|0,3000,0,0,0",
                                          "--|10000|3|3333|0,10000,0,0,0"};
}

// A slip whose guest type or age was not chosen is stored without one and left out of that
// breakdown's rows and total; a stored code outside the list shows as "--" and counts.
void tst_SegmentSales::guestNotEntered()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentKind, kind);
    QFETCH(bool, saved);
    QFETCH(std::optional<int>, code);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addSlip(t.db(), {QDate(2024, 3, 4), 2, 0, 3000, QTime(12, 0), QTime(13, 0), 1, 1});
    qint64 id = 0;
    if (saved) {
        SalesSlipEdit edit;
        SaleMastRow &h = edit.slip.head;
        {
            // The inner block ends the query, and with it the INSERT ... RETURNING statement,
            // before SaveSlip() works on the same connection.
            DbQuery c(t.db(), QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('1', '来店客') RETURNING ID"));
            QVERIFY(c.first());
            h.CustomerID = c.int64(0);
        }
        h.SalesDate = h.SimeDate = h.SihaDate = QDate(2024, 3, 5);
        h.Man = 3;
        h.InTime = QTime(12, 30);
        h.OutTime = QTime(13, 30);
        h.SumTotal = h.Total = Currency::fromYen(10000);
        QCOMPARE(h.GuestType, -1); // none chosen
        QCOMPARE(h.GuestAge, -1);
        // Has to exist before SaveSlip(), whose messages it takes in; an unexpected one then
        // appears in the text of the failure.
        ScriptedMessages messages;
        QVERIFY2(SaveSlip(t.db(), edit), qPrintable(messages.texts().join(u'|')));
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
        id = edit.slip.head.ID;
    } else {
        addSlip(t.db(), {QDate(2024, 3, 5), 3, std::nullopt, 10000, QTime(12, 30), QTime(13, 30), code, code});
        // The slip just added has the highest ID, as the IDs are given out in rising order.
        DbQuery q(t.db(), QStringLiteral("SELECT MAX(ID) FROM SaleMast"));
        QVERIFY(q.first());
        id = q.int64(0);
    }
    // Looks at the columns themselves: the save must have turned -1 into NULL, while a -1 or 7
    // inserted directly stays as it is.
    DbQuery stored(t.db(), QStringLiteral("SELECT GuestType, GuestAge FROM SaleMast WHERE ID = ?"));
    stored.bind(0, id);
    QVERIFY(stored.first());
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(stored.isNull(c), !code.has_value());
        if (code)
            QCOMPARE(stored.integer(c), *code);
    }
    // Read back, a slip without a choice has none, whichever way it was stored.
    const std::optional<SalesSlipEdit> loaded = LoadSlip(t.db(), id);
    QVERIFY(loaded);
    // NULL and a stored -1 both load as -1, so after loading the two forms can no longer be told
    // apart; 7 loads as 7.
    QCOMPARE(loaded->slip.head.GuestType, code.value_or(-1));
    QCOMPARE(loaded->slip.head.GuestAge, code.value_or(-1));

    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, kind, 0, kMarch));
    QCOMPARE(rowsText(r), expected);
}

// The hour of arrival decides the part: 8 to 10 morning, 11 to 13 lunch, 14 to 16 tea, 17 to 19
// dinner, 20 to 7 night. Hours before 8 are counted on past 24, so 7:59 is 7 + 24 = 31. Each limit
// is tested with the minute before it and the minute at which the next part begins.
void tst_SegmentSales::dayPartBoundaries_data()
{
    QTest::addColumn<QTime>("in");
    QTest::addColumn<QTime>("out");
    QTest::addColumn<int>("part"); // 0..4, -1 none
    QTest::addColumn<QString>("hour");
    QTest::newRow("7:59 night") << QTime(7, 59) << QTime(9, 0) << 4 << "31 時";
    QTest::newRow("8:00 morning") << QTime(8, 0) << QTime(9, 0) << 0 << "8 時";
    QTest::newRow("10:59 morning") << QTime(10, 59) << QTime(12, 0) << 0 << "10 時";
    QTest::newRow("11:00 lunch") << QTime(11, 0) << QTime(12, 0) << 1 << "11 時";
    QTest::newRow("13:59 lunch") << QTime(13, 59) << QTime(15, 0) << 1 << "13 時";
    QTest::newRow("14:00 cafe") << QTime(14, 0) << QTime(15, 0) << 2 << "14 時";
    QTest::newRow("16:59 cafe") << QTime(16, 59) << QTime(18, 0) << 2 << "16 時";
    QTest::newRow("17:00 dinner") << QTime(17, 0) << QTime(18, 0) << 3 << "17 時";
    QTest::newRow("19:59 dinner") << QTime(19, 59) << QTime(21, 0) << 3 << "19 時";
    QTest::newRow("20:00 night") << QTime(20, 0) << QTime(21, 0) << 4 << "20 時";
    // 0:00 is a real arrival when a later leaving time stands beside it; with leaving at 0:00 or
    // NULL it counts as no time given.
    QTest::newRow("0:00 arriving") << QTime(0, 0) << QTime(1, 0) << 4 << "24 時";
    QTest::newRow("no times") << QTime(0, 0) << QTime(0, 0) << -1 << QString();
    QTest::newRow("no arrival") << QTime() << QTime(1, 0) << -1 << QString();
    QTest::newRow("midnight, no leaving") << QTime(0, 0) << QTime() << -1 << QString();
}

void tst_SegmentSales::dayPartBoundaries()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QTime, in);
    QFETCH(QTime, out);
    QFETCH(int, part);
    QFETCH(QString, hour);
    TestDatabase t(engine, TestSchema::Current);
    // An invalid QTime in the data stands for no time and goes into the table as NULL.
    addSlip(t.db(), {QDate(2024, 3, 5), 2, 0, 1000, in.isValid() ? std::optional<QTime>(in) : std::nullopt,
                     out.isValid() ? std::optional<QTime>(out) : std::nullopt, 0, 0});
    SegmentResult r;
    // One slip read by weekday gives the total and one row, whose day parts show where its 1,000
    // yen went. The hourly read keeps the day parts at 0, so it is asked for the axis text only.
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Weekday, 0, kMarch));
    std::array<qint64, DayPartCount> expected{};
    if (part >= 0)
        expected[std::size_t(part)] = 1000;
    QCOMPARE(r.rows.at(1).dayParts, expected);
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Hourly, 0, kMarch));
    // Without a usable time the hourly result has no rows, not even a total, and at(1) would
    // throw.
    QCOMPARE(r.rows.empty() ? QString() : r.rows.at(1).axisText, hour);
}

void tst_SegmentSales::spendMeasureIsCut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Two mornings of 1,000 yen for three guests: 333.33 + 333.33 is cut to 666.
    addSlip(t.db(), {QDate(2024, 3, 5), 2, 1, 1000, QTime(9, 0), QTime(10, 0), 0, 0});
    // The sum of 666.67 is cut at the end; rounded it would be 667. The spend column beside it is
    // another figure, all sales over all guests: 2,000 / 6 is cut to 333.
    addSlip(t.db(), {QDate(2024, 3, 6), 1, 2, 1000, QTime(9, 0), QTime(10, 0), 0, 0});
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Monthly, 2, kMarch));
    QCOMPARE(rowsText(r), (QStringList{"合計|2000|6|333|666,0,0,0,0", "2024/03/01|2000|6|333|666,0,0,0,0"}));
}

void tst_SegmentSales::customerClassTotalCoversEverySlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES ('01', '法人'), ('02', '個人')"));
    // One prepared statement for four customers: each exec() uses the values bound last.
    DbQuery c(t.db(), QStringLiteral("INSERT INTO Customer (CustomerName, ClsCode) VALUES (?, ?)"));
    c.bind(0, QStringLiteral("甲")).bind(1, QStringLiteral("02")).exec();
    c.bind(0, QStringLiteral("乙")).bind(1, QStringLiteral("01")).exec();
    c.bind(0, QStringLiteral("丙")).bind(1, QStringLiteral("99")).exec();
    c.bind(0, QStringLiteral("丁")).bind(1, QString()).exec();
    // The four customers were inserted in turn, so their IDs are first to first + 3.
    const qint64 first = t->scalar(QStringLiteral("SELECT MIN(ID) FROM Customer")).toLongLong();
    addSlip(t.db(), {QDate(2024, 3, 5), 2, 0, 2000, QTime(12, 0), QTime(13, 0), 0, 0, first});      // 個人
    addSlip(t.db(), {QDate(2024, 3, 6), 1, 0, 3000, QTime(18, 0), QTime(19, 0), 0, 0, first + 1});  // 法人
    addSlip(t.db(), {QDate(2024, 3, 7), 1, 0, 5000, QTime(12, 0), QTime(13, 0), 0, 0, first + 2});  // no such class
    addSlip(t.db(), {QDate(2024, 3, 8), 1, 0, 7000, QTime(12, 0), QTime(13, 0), 0, 0, first + 3});  // no class
    addSlip(t.db(), {QDate(2024, 3, 9), 1, 0, 11000, QTime(12, 0), QTime(13, 0), 0, 0, 0});         // no customer
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::CustomerClass, 0, kMarch));
    // The total has all five slips, 28,000 yen and 6 guests, but only the two with a known class
    // get rows; the other 23,000 yen appear in none. The rows follow the class code, 01 before 02,
    // though the slip of class 02 is the earlier one.
    QCOMPARE(rowsText(r), (QStringList{"合計|28000|6|4666|0,25000,0,3000,0", "法人|3000|1|3000|0,0,0,3000,0",
                                       "個人|2000|2|1000|0,2000,0,0,0"}));
    QCOMPARE(r.rows[1].clsCode, QStringLiteral("01"));

    // Only unclassed slips: the total alone, and the grid shows nothing.
    t->exec(QStringLiteral("DELETE FROM SaleMast WHERE CustomerID IN (") + QString::number(first) + QStringLiteral(", ")
            + QString::number(first + 1) + QStringLiteral(")"));
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::CustomerClass, 0, kMarch));
    QCOMPARE(rowsText(r), QStringList{"合計|23000|3|7666|0,23000,0,0,0"});
    const SegmentGridText g = FillSegmentGrid(r);
    // Three rows are the smallest grid: total, average and one detail line. The first is blank
    // here although the result has a total of 23,000, because there is no detail row to go with
    // it.
    QCOMPARE(g.rows.size(), std::size_t(3));
    QVERIFY(g.rows[0].join(QString()).isEmpty());
}

void tst_SegmentSales::dailyWeather()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addMarch(t.db());
    // March 2 gets no weather, so its row has to come out without one and not with that of the day
    // before.
    DbQuery w(t.db(), QStringLiteral("INSERT INTO tenki (Adate, tenki) VALUES (?, ?)"));
    w.bind(0, QDate(2024, 3, 1)).bind(1, 8).exec();
    w.bind(0, QDate(2024, 3, 3)).bind(1, 15).exec();
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Daily, 0, kMarch));
    QCOMPARE(rowsText(r), (QStringList{"合計|17500|8|2187|4000,0,0,0,13000", "03/01 (金)|4000|3|1333|4000,0,0,0,0",
                                       "03/02 (土)|13000|5|2600|0,0,0,0,13000", "03/03 (日)|500|0|-|0,0,0,0,0"}));
    QCOMPARE(r.rows[1].weather, std::optional<int>(8));
    QCOMPARE(r.rows[2].weather, std::optional<int>());
    QCOMPARE(r.rows[3].weather, std::optional<int>(15));
    const SegmentGridText g = FillSegmentGrid(r);
    // One entry per detail row. The total and average rows have none, so entry 0 belongs to grid
    // row 2.
    QCOMPARE(g.weather, (std::vector<std::optional<int>>{8, std::nullopt, 15}));
    // Column 1 ends in two wide spaces, which rowText() trims from the texts compared above.
    QCOMPARE(g.rows[2][1], QStringLiteral("03/01 (金)　　"));
}

void tst_SegmentSales::emptyPeriodHasNoRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addMarch(t.db());
    // The kinds are numbered 1 to 7, so the cast goes through each breakdown.
    for (int k = 1; k <= 7; ++k) {
        SegmentResult r;
        MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind(k), 0, {QDate(2024, 5, 1), QDate(2024, 5, 31)}));
        QVERIFY2(r.isEmpty(), qPrintable(QString::number(k)));
    }
}

// The amounts double from slip to slip, from 500 to 16,000, so a sum tells which slips are in it:
// 15,000 = 1,000 + 2,000 + 4,000 + 8,000 has neither the 500 of January 31 nor the 16,000 of May
// 1.
void tst_SegmentSales::monthEdges_data()
{
    QTest::addColumn<SegmentKind>("kind");
    QTest::addColumn<DateRange>("period");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("months, leap day to the first of April")
        << SegmentKind::Monthly << DateRange{QDate(2024, 2, 1), QDate(2024, 4, 30)}
        << QStringList{"合計|15000|4|3750|0,15000,0,0,0", "2024/02/01|1000|1|1000|0,1000,0,0,0", "2024/03/01|6000|2|3000|0,6000,0,0,0",
                       "2024/04/01|8000|1|8000|0,8000,0,0,0"};
    QTest::newRow("the days of March")
        << SegmentKind::Daily << DateRange{QDate(2024, 3, 1), QDate(2024, 3, 31)}
        << QStringList{"合計|6000|2|3000|0,6000,0,0,0", "03/01 (金)|2000|1|2000|0,2000,0,0,0", "03/31 (日)|4000|1|4000|0,4000,0,0,0"};
    QTest::newRow("the weekdays of March")
        << SegmentKind::Weekday << DateRange{QDate(2024, 3, 1), QDate(2024, 3, 31)}
        << QStringList{"合計|6000|2|3000|0,6000,0,0,0", "金曜日|2000|1|2000|0,2000,0,0,0", "日曜日|4000|1|4000|0,4000,0,0,0"};
    // The same day as start and end is a period of one day, not an empty one; this one is also the
    // leap day.
    QTest::newRow("a month of one day")
        << SegmentKind::Hourly << DateRange{QDate(2024, 2, 29), QDate(2024, 2, 29)}
        << QStringList{"合計|1000|1|1000|0,0,0,0,0", "12 時|1000|1|1000|0,0,0,0,0"};
}

// The slips of a period's first and last days count, those of the days beside it do not.
void tst_SegmentSales::monthEdges()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentKind, kind);
    QFETCH(DateRange, period);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addSlip(t.db(), {QDate(2024, 1, 31), 1, 0, 500, QTime(12, 0), QTime(13, 0), 0, 0});
    addSlip(t.db(), {QDate(2024, 2, 29), 1, 0, 1000, QTime(12, 0), QTime(13, 0), 0, 0});
    addSlip(t.db(), {QDate(2024, 3, 1), 1, 0, 2000, QTime(12, 0), QTime(13, 0), 0, 0});
    addSlip(t.db(), {QDate(2024, 3, 31), 1, 0, 4000, QTime(12, 0), QTime(13, 0), 0, 0});
    addSlip(t.db(), {QDate(2024, 4, 1), 1, 0, 8000, QTime(12, 0), QTime(13, 0), 0, 0});
    addSlip(t.db(), {QDate(2024, 5, 1), 1, 0, 16000, QTime(12, 0), QTime(13, 0), 0, 0});
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, kind, 0, period));
    QCOMPARE(rowsText(r), expected);
}

// The spend measure runs beside the sales because the sum and the spend column must stay exact
// whichever measure fills the day parts.
void tst_SegmentSales::moneyKeepsEveryTenThousandth_data()
{
    QTest::addColumn<SegmentKind>("kind");
    QTest::addColumn<int>("measure");
    for (int k = 1; k <= 7; ++k) {
        QTest::addRow("kind %d sales", k) << SegmentKind(k) << 0;
        QTest::addRow("kind %d spend", k) << SegmentKind(k) << 2;
    }
}

// Sums of amounts beyond the 53 bits of a double stay exact to the ten-thousandth of a yen.
void tst_SegmentSales::moneyKeepsEveryTenThousandth()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentKind, kind);
    QFETCH(int, measure);
    TestDatabase t(engine, TestSchema::Current);
    // This is 9 * 2^53. A double of this size holds only every 16th integer, so an added 1 or 3
    // would be lost. The four amounts make 2 * large + 4, which a qint64 holds with room to spare.
    const qint64 large = qint64(9) << 53; // ten-thousandths of a yen
    const QString code = QStringLiteral("01");
    t->exec(QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES ('01', '法人')"));
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerName, ClsCode) VALUES ('甲', '01')"));
    const qint64 customer = t->scalar(QStringLiteral("SELECT MIN(ID) FROM Customer")).toLongLong();
    DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man, InTime, OutTime, GuestType, GuestAge, CustomerID) "
                                     "VALUES ('2024-03-05', ?, 1, '12:00:00', '13:00:00', 1, 1, ?)"));
    for (const qint64 raw : {large, qint64(1), large, qint64(3)})
        q.bind(0, Currency::fromRaw(raw)).bind(1, customer).exec();
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, kind, measure, kMarch));
    // The slips share date, times, type, age and class, so each breakdown gives the total and one
    // row with the same figures.
    QCOMPARE(r.rows.size(), std::size_t(2));
    for (const SegmentRow &row : r.rows) {
        QCOMPARE(row.sumPrice.raw(), 2 * large + 4);
        // Cut to whole yen first, then divided by the four guests: 162,129,586,585,337,860
        // ten-thousandths are 16,212,958,658,533 yen, and a quarter of that is 4,053,239,664,633.
        QCOMPARE(row.custPrice, std::optional<qint64>((2 * large + 4) / Currency::Scale / 4));
        // An arrival at 12:00 falls into lunch, index 1. The hourly breakdown leaves the day parts
        // at 0, and for the spend measure this test does not check them.
        if (kind != SegmentKind::Hourly && measure == 0)
            QCOMPARE(row.dayParts[1], (2 * large + 4) / Currency::Scale);
    }
}

// A period's sums beyond 64 bits raise rather than show a wrapped figure.
void tst_SegmentSales::sumsBeyondRangeRaise()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man, InTime, OutTime) "
                                     "VALUES ('2024-03-05', ?, 1, '12:00:00', '13:00:00')"));
    // Half the range plus one is 2^62: each amount fits by itself, and two of them make 2^63, one
    // more than a qint64 can hold.
    for (int i = 0; i < 2; ++i)
        q.bind(0, Currency::fromRaw(std::numeric_limits<qint64>::max() / 2 + 1)).exec();
    for (const SegmentKind kind : {SegmentKind::Monthly, SegmentKind::Daily, SegmentKind::Hourly})
        QVERIFY_THROWS_EXCEPTION(DbError, QuerySegments(t.db(), SegmentUnit::Guest, kind, 0, kMarch));
}

// The classes come in the Japanese order of their codes (lower case before upper), not in the
// order of their bytes.
void tst_SegmentSales::classesInJapaneseOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // By their bytes the codes would come as B, a, Ａ. The expected order a, Ａ, B sorts the
    // full-width Ａ with the letter A. It has no name, so the text of its row begins empty and the
    // code is checked separately below.
    t->exec(QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES ('B', '大口'), ('a', '小口'), ('Ａ', NULL)"));
    DbQuery c(t.db(), QStringLiteral("INSERT INTO Customer (CustomerName, ClsCode) VALUES (?, ?)"));
    for (const QString &code : {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("Ａ")})
        c.bind(0, code).bind(1, code).exec();
    const qint64 first = t->scalar(QStringLiteral("SELECT MIN(ID) FROM Customer")).toLongLong();
    addSlip(t.db(), {QDate(2024, 3, 5), 1, 0, 1000, QTime(12, 0), QTime(13, 0), 0, 0, first});
    addSlip(t.db(), {QDate(2024, 3, 6), 1, 0, 2000, QTime(12, 0), QTime(13, 0), 0, 0, first + 1});
    addSlip(t.db(), {QDate(2024, 3, 7), 1, 0, 4000, QTime(12, 0), QTime(13, 0), 0, 0, first + 2});
    // No customer: these 8,000 yen are in the total of 15,000 and in no row.
    addSlip(t.db(), {QDate(2024, 3, 8), 1, 0, 8000, QTime(12, 0), QTime(13, 0), 0, 0, 0});
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::CustomerClass, 0, kMarch));
    QCOMPARE(rowsText(r), (QStringList{"合計|15000|4|3750|0,15000,0,0,0", "小口|2000|1|2000|0,2000,0,0,0",
                                       "|4000|1|4000|0,4000,0,0,0", "大口|1000|1|1000|0,1000,0,0,0"}));
    QCOMPARE(r.rows[2].clsCode, QStringLiteral("Ａ"));
}

// Values stored in a form that the program does not write (by another tool, or by hand) are read
// as the SQL functions read them: an arrival "9:30" has no hour (the slip is in no day part and in
// the hourly row of no hour), a date with its time is that date, an amount with a fraction of a
// ten-thousandth is summed as a real number and cut.
void tst_SegmentSales::otherStoredFormsReadAsSqlReadsThem()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("PostgreSQL's columns hold only their own types");
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man, InTime, OutTime) VALUES "
                           "('2024-03-05', 10000000, 1, '9:30', '10:30:00'), "
                           "('2024-03-05 10:00:00', 20000000, 2, '12:00:00', '13:00:00'), "
                           "('2024-03-06', 30000000.5, 3, '18:00:00', '19:00:00')"));
    SegmentResult r;
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Monthly, 0, kMarch));
    // The three amounts give 1,000, 2,000 and 3,000 yen, and the half of a ten-thousandth vanishes
    // in the cut. "9:30" lacks its leading zero, so its 1,000 yen are in the total but in no day
    // part: 2,000 + 3,000 = 5,000.
    QCOMPARE(rowsText(r), (QStringList{"合計|6000|6|1000|0,2000,0,3000,0", "2024/03/01|6000|6|1000|0,2000,0,3000,0"}));
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Hourly, 0, kMarch));
    // Unlike a slip with a NULL arrival, the one with "9:30" stays in the hourly total. It shows
    // under 0 時, whereas a real arrival after midnight shows under 24 時.
    QCOMPARE(rowsText(r), (QStringList{"合計|6000|6|1000|0,0,0,0,0", "0 時|1000|1|1000|0,0,0,0,0", "12 時|2000|2|1000|0,0,0,0,0",
                                       "18 時|3000|3|1000|0,0,0,0,0"}));
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Weekday, 0, kMarch));
    // The date stored together with 10:00:00 joins the plain one on Tuesday March 5: 1,000 + 2,000
    // yen and 1 + 2 guests.
    QCOMPARE(rowsText(r), (QStringList{"合計|6000|6|1000|0,2000,0,3000,0", "火曜日|3000|3|1000|0,2000,0,0,0",
                                       "水曜日|3000|3|1000|0,0,0,3000,0"}));
}

void tst_SegmentSales::splitReadSumsAsOneConnection_data()
{
    QTest::addColumn<SegmentUnit>("unit");
    QTest::addColumn<SegmentKind>("kind");
    QTest::addColumn<int>("measure");
    QTest::addColumn<DateRange>("period");
    QTest::addColumn<bool>("splits");      // read over several connections (where the machine has them)
    QTest::addColumn<bool>("manySlips");   // the 800 slips below
    QTest::addColumn<QString>("oddSlips"); // more slips
    const auto G = SegmentUnit::Guest;
    const auto P = SegmentUnit::Party;
    // Five whole years, 1,827 days: the span over which the odd ones of the generated slips are
    // spread, at i * 37 mod 1827 days from its first day.
    const DateRange window{QDate(2020, 1, 1), QDate(2024, 12, 31)};
    // A window over the whole table is read by ranges of its rowids.
    QTest::newRow("monthly spend") << G << SegmentKind::Monthly << 2 << window << true << true << QString();
    QTest::newRow("monthly guests, party") << P << SegmentKind::Monthly << 1 << window << true << true << QString();
    QTest::newRow("daily sales") << G << SegmentKind::Daily << 0 << window << true << true << QString();
    QTest::newRow("weekday spend") << G << SegmentKind::Weekday << 2 << window << true << true << QString();
    QTest::newRow("guest type guests") << G << SegmentKind::GuestType << 1 << window << true << true << QString();
    QTest::newRow("guest age, party") << P << SegmentKind::GuestAge << 0 << window << true << true << QString();
    QTest::newRow("customer class spend") << G << SegmentKind::CustomerClass << 2 << window << true << true << QString();
    QTest::newRow("hourly") << G << SegmentKind::Hourly << 0 << window << true << true << QString();
    // A month's slips lie on pages all over the table: read on one connection.
    QTest::newRow("one month") << G << SegmentKind::Hourly << 0 << kMarch << false << true << QString();
    // Each slip's spend added in the stored order, not piece by piece: p - p + 9,999 is 9,999 (no
    // whole yen), but in a double p + (-p + 9,999) is 10,000 (p = 2^54 ten-thousandths of a yen,
    // where a double holds only every second integer below p). The last two slips lie in one piece.
    QTest::newRow("monthly spend, order of the slips")
        << G << SegmentKind::Monthly << 2 << window << true << false
        << QStringLiteral("(1, '2024-03-31', 18014398509481984, 1, 0, '09:00:00', '10:00:00', 0, 0, 0), "
                          "(50000000, '2024-03-01', -18014398509481984, 1, 0, '09:00:00', '10:00:00', 0, 0, 0), "
                          "(50000001, '2024-03-01', 9999, 1, 0, '09:00:00', '10:00:00', 0, 0, 0), "
                          "(70000000, '2020-01-01', 10000, 1, 0, '09:00:00', '10:00:00', 0, 0, 0), "
                          "(80000000, '2024-12-31', 10000, 1, 0, '09:00:00', '10:00:00', 0, 0, 0)");
}

void tst_SegmentSales::splitReadSumsAsOneConnection()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentUnit, unit);
    QFETCH(SegmentKind, kind);
    QFETCH(int, measure);
    QFETCH(DateRange, period);
    QFETCH(bool, splits);
    QFETCH(bool, manySlips);
    QFETCH(QString, oddSlips);
    if (engine != DbEngine::SQLite)
        QSKIP("PostgreSQL splits its reads itself");
    TestDatabase t(engine, TestSchema::Current);
    addClassesAndWeather(t);
    // 400 slips in March 2024 and 400 over five years, their rowids far apart: a window holds
    // enough slips by the table's span of rowids to be read over several connections.
    if (manySlips)
        addGeneratedSlips(t, 800, 100000, QStringLiteral("date('2020-01-01', '+' || (i * 37 % 1827) || ' days')"));
    // These slips bring their own IDs, so their stored order is known. For the row that tests the
    // order, the March spend is 9,999 ten-thousandths, shown as 0 yen; added up as 10,000 it would
    // show as 1 yen, and the compared texts would differ.
    if (!oddSlips.isEmpty())
        t->exec(QStringLiteral("INSERT INTO SaleMast (ID, SalesDate, SumTotal, Man, Woman, InTime, OutTime, GuestType, GuestAge, "
                               "CustomerID) VALUES ")
                + oddSlips);

    // On one connection: inside a transaction that has read already, the read is not split.
    SegmentResult one;
    {
        DbReadTransaction read(t.db());
        t->scalar(QStringLiteral("SELECT COUNT(*) FROM ClsCusto"));
        MT_TRY(one = QuerySegments(t.db(), unit, kind, measure, period));
    }
    int splitReads = 0;
    // Counts the split reads as they start. The hook is static and refers to a local variable, so
    // it is taken off before the first compare, which returns from the test when it fails.
    SqliteParallelRead::setStartHook([&] { ++splitReads; });
    SegmentResult split;
    MT_TRY(split = QuerySegments(t.db(), unit, kind, measure, period));
    SqliteParallelRead::setStartHook({});
    // With a single read thread even a wide window stays on one connection, so the expected value
    // depends on the machine as well as on the data row.
    QCOMPARE(splitReads > 0, splits && SqliteReadThreads() > 1);
    // Guards the comparison below: two results with hardly any rows would agree without showing
    // much.
    QVERIFY(one.detailCount() > 2);
    QCOMPARE(rowsText(split), rowsText(one));
    // The real sums unrounded too, by the weather and the class as well.
    for (std::size_t i = 0; i < one.rows.size(); ++i) {
        // The equal texts above have shown that both results have the same number of rows, so
        // split.rows[i] exists for each i.
        QCOMPARE(split.rows[i].weather, one.rows[i].weather);
        QCOMPARE(split.rows[i].clsCode, one.rows[i].clsCode);
    }
}

void tst_SegmentSales::monthSplitReadSumsAsOneConnection_data()
{
    QTest::addColumn<SegmentUnit>("unit");
    QTest::addColumn<SegmentKind>("kind");
    QTest::addColumn<int>("measure");
    QTest::addColumn<bool>("inSave"); // read inside a save that has written a slip of the month
    const auto G = SegmentUnit::Guest;
    const auto P = SegmentUnit::Party;
    QTest::newRow("daily spend") << G << SegmentKind::Daily << 2 << false;
    QTest::newRow("weekday spend") << G << SegmentKind::Weekday << 2 << false;
    QTest::newRow("the month's spend") << G << SegmentKind::Monthly << 2 << false;
    QTest::newRow("guest type guests") << G << SegmentKind::GuestType << 1 << false;
    QTest::newRow("guest age, party") << P << SegmentKind::GuestAge << 0 << false;
    QTest::newRow("customer class spend") << G << SegmentKind::CustomerClass << 2 << false;
    QTest::newRow("hourly") << G << SegmentKind::Hourly << 0 << false;
    // Other connections would not see the slip the save wrote: read on its own connection.
    QTest::newRow("daily spend, inside a save") << G << SegmentKind::Daily << 2 << true;
    QTest::newRow("hourly, inside a save") << G << SegmentKind::Hourly << 0 << true;
}

void tst_SegmentSales::monthSplitReadSumsAsOneConnection()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentUnit, unit);
    QFETCH(SegmentKind, kind);
    QFETCH(int, measure);
    QFETCH(bool, inSave);
    if (engine != DbEngine::SQLite)
        QSKIP("PostgreSQL splits its reads itself");
    TestDatabase t(engine, TestSchema::Current);
    addClassesAndWeather(t);
    // 4,500 slips in March 2024 scattered over the table, a slip of 2022 or 2023 between each two:
    // a month the date index finds, enough slips to be read over several connections.
    addGeneratedSlips(t, 9000, 10, QStringLiteral("date('2022-01-01', '+' || (i * 37 % 730) || ' days')"));
    // Each slip's spend added in the stored order, not piece by piece: p, then -p and 9,999 in the
    // last piece (p = 2^54 ten-thousandths of a yen, where a double holds only every second integer).
    t->exec(QStringLiteral("INSERT INTO SaleMast (ID, SalesDate, SumTotal, Man, Woman, InTime, OutTime, GuestType, GuestAge, CustomerID) "
                           "VALUES (1, '2024-03-01', 18014398509481984, 1, 0, '09:00:00', '10:00:00', 0, 0, 0), "
                           "(50000000, '2024-03-01', -18014398509481984, 1, 0, '09:00:00', '10:00:00', 0, 0, 0), "
                           "(50000001, '2024-03-01', 9999, 1, 0, '09:00:00', '10:00:00', 0, 0, 0)"));
    // Of the three slips stored last, ID 1 lies below the generated IDs 10 to 90,000 and the other
    // two above them, so the large amount comes first in the stored order and its counterpart near
    // the end.
    const DateRange march{QDate(2024, 3, 1), QDate(2024, 3, 31)};

    int splitReads = 0;
    SqliteParallelRead::setStartHook([&] { ++splitReads; });
    SegmentResult read;
    if (inSave) {
        DbTransaction save(t.db());
        addSlip(t.db(), {QDate(2024, 3, 1), 2, 1, 7000, QTime(9, 10), QTime(10, 0), 1, 1, 1});
        // Read between the write and the commit: the new slip is visible to this connection alone,
        // so a read handed to other connections would come out without it.
        MT_TRY(read = QuerySegments(t.db(), unit, kind, measure, march));
        // Committed before the comparison read below, which has to count the new slip too.
        save.commit();
    } else {
        MT_TRY(read = QuerySegments(t.db(), unit, kind, measure, march));
    }
    SqliteParallelRead::setStartHook({});
    // Two things keep the read on one connection: the open save and a machine with a single read
    // thread.
    QCOMPARE(splitReads > 0, !inSave && SqliteReadThreads() > 1);

    // On one connection: inside a transaction that has read already, the read is not split.
    SegmentResult one;
    {
        DbReadTransaction tx(t.db());
        t->scalar(QStringLiteral("SELECT COUNT(*) FROM ClsCusto"));
        MT_TRY(one = QuerySegments(t.db(), unit, kind, measure, march));
    }
    // The whole month is one row in the monthly breakdown, so one detail is enough there; the
    // other kinds must give at least three.
    QVERIFY(one.detailCount() > (kind == SegmentKind::Monthly ? 0 : 2));
    QCOMPARE(rowsText(read), rowsText(one));
    // The real sums unrounded too, by the weather and the class as well.
    for (std::size_t i = 0; i < one.rows.size(); ++i) {
        QCOMPARE(read.rows[i].weather, one.rows[i].weather);
        QCOMPARE(read.rows[i].clsCode, one.rows[i].clsCode);
    }
}

// A save started by a window event while a month's page is read. The page reads on a connection of
// its own (the data module's reading connection), whose progress handler lets the events through;
// the event saves on the main connection, which is then inside no statement. Whenever it comes, it
// is either refused before anything is written or stored whole, and the page shows the month either
// without the slip or with it, never a part; no statement ever runs on the reading connection from
// inside its own (the test programs fail on that).
void tst_SegmentSales::saveWhileAMonthIsRead()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("the server's reads let no events through");
    TestDatabase t(engine, TestSchema::Current);
    addClassesAndWeather(t);
    addGeneratedSlips(t, 9000, 10, QStringLiteral("date('2022-01-01', '+' || (i * 37 % 730) || ' days')"));
    const DateRange march{QDate(2024, 3, 1), QDate(2024, 3, 31)};
    // A second connection to the same database: this one reads and t.db() saves. The month read
    // here before any save is what each pass of the loop has to return to.
    const std::unique_ptr<Db> reading = t.connect();
    const QStringList before = rowsText(QuerySegments(*reading, SegmentUnit::Guest, SegmentKind::Hourly, 0, march));

    // The save comes at the n-th call of the handler: each moment of the read in turn.
    int stored = 0;
    // The loop has no upper limit: it ends with the first pass in which the handler is not called
    // often enough to reach its turn. Each pass must leave the table as it found it, because the
    // next one compares with the same texts.
    for (int at = 1;; ++at) {
        // What the handler gets through its void pointer. It acts on call number "at"; "outcome"
        // stays empty until the save has been tried, and that is how the loop knows that the read
        // ended earlier.
        struct Events {
            Db *main = nullptr;
            int calls = 0, at = 0;
            QString outcome;
        } events{&t.db(), 0, at, QString()};
        // The lambda captures nothing and takes all its state from the context pointer, so events
        // must outlive the time in which the handler is set.
        const auto poll = [](void *context) {
            Events &e = *static_cast<Events *>(context);
            // One save per read, at exactly one call. Earlier and later calls return at once, and
            // every path returns false, with which the read runs on to its end.
            if (++e.calls != e.at)
                return false;
            try {
                DbTransaction save(*e.main);
                // 7,000 yen is more than any generated slip has (at most 2,000), so the DELETE by
                // date and amount further down finds this slip alone.
                addSlip(*e.main, {QDate(2024, 3, 2), 2, 1, 7000, QTime(9, 10), QTime(10, 0), 1, 1, 1});
                save.commit();
                e.outcome = QStringLiteral("committed");
            } catch (const DbError &err) {
                // A refused save is a valid outcome, kept by its text; an empty text would be
                // taken for a handler that was not reached. The error is caught here because the
                // handler runs in the middle of the other connection's read and must not throw
                // through it.
                e.outcome = err.message();
            }
            return false;
        };
        reading->setProgressHandler(poll, &events);
        SegmentResult during;
        try {
            during = QuerySegments(*reading, SegmentUnit::Guest, SegmentKind::Hourly, 0, march);
        } catch (const std::exception &e) {
            // QFAIL returns from the test and events goes with it, so the handler is taken off
            // first.
            reading->setProgressHandler(nullptr, nullptr);
            QFAIL(e.what());
        }
        reading->setProgressHandler(nullptr, nullptr);
        // A transaction left open on either connection would carry over into the next pass.
        QVERIFY(!reading->inTransaction());
        QVERIFY(!t->inTransaction());
        if (events.outcome.isEmpty())
            break; // the read ended before the handler was called that often
        // Read again when the save is over: the month with the new slip if it was stored, else the
        // old one.
        const QStringList after = rowsText(QuerySegments(*reading, SegmentUnit::Guest, SegmentKind::Hourly, 0, march));
        if (events.outcome == QStringLiteral("committed")) {
            // The save can come before or after the point from which the read sees the table, so
            // the old month and the new one are both right. A mixture of them equals neither text.
            QVERIFY2(rowsText(during) == before || rowsText(during) == after, qPrintable(QString::number(at)));
            // The slip arrives at 9:10 with 7,000 yen and 3 guests, so the row of 9 時 and the
            // total must have changed. Were the texts equal, the check above could not tell a part
            // from the whole.
            QVERIFY(after != before);
            QCOMPARE(rowsText(QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::Hourly, 0, march)), after);
            ++stored;
            // Undone for the next moment.
            t->exec(QStringLiteral("DELETE FROM SaleMast WHERE SalesDate = '2024-03-02' AND SumTotal = 70000000"));
        } else {
            // Refused means that nothing was written: neither the read it interrupted nor a later
            // one shows the slip.
            QCOMPARE(after, before);
            QCOMPARE(rowsText(during), before);
        }
        // Shows that the undo worked, or that there was nothing to undo, before the next moment is
        // tried.
        QCOMPARE(rowsText(QuerySegments(*reading, SegmentUnit::Guest, SegmentKind::Hourly, 0, march)), before);
    }
    // The main connection is free while the reading one reads: the saves went through.
    QVERIFY(stored > 0);
}

// Months are counted back with the current one included: -1 is March 2024 alone, and -24 starts 23
// months earlier, on April 1, 2022. -60 is still accepted, while -61 and 0 are read as -24. The
// window ends on the last day of the month, though the day given is March 20.
void tst_SegmentSales::monthWindow_data()
{
    QTest::addColumn<int>("between");
    QTest::addColumn<QDate>("from");
    QTest::newRow("default") << -24 << QDate(2022, 4, 1);
    QTest::newRow("this month") << -1 << QDate(2024, 3, 1);
    QTest::newRow("sixty") << -60 << QDate(2019, 4, 1);
    QTest::newRow("too far reads -24") << -61 << QDate(2022, 4, 1);
    QTest::newRow("zero reads -24") << 0 << QDate(2022, 4, 1);
}

void tst_SegmentSales::monthWindow()
{
    QFETCH(int, between);
    QFETCH(QDate, from);
    QCOMPARE(SegmentMonthWindow(between, QDate(2024, 3, 20)), (DateRange{from, QDate(2024, 3, 31)}));
}

void tst_SegmentSales::settings_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<QString>("itemIndex");
    QTest::addColumn<QString>("chart");
    QTest::addColumn<int>("expectedBetween");
    QTest::addColumn<int>("expectedItem");
    QTest::addColumn<bool>("expectedChart");
    // A null text is not written, so the second row reads the defaults -24, 0 and false. Values
    // outside the range and texts that are no numbers end in the same defaults. Chart is true for
    // 2 as well as for 1.
    QTest::newRow("set") << "-12" << "2" << "1" << -12 << 2 << true;
    QTest::newRow("missing") << QString() << QString() << QString() << -24 << 0 << false;
    QTest::newRow("out of range") << "-61" << "3" << "0" << -24 << 0 << false;
    QTest::newRow("negative item") << "0" << "-1" << "2" << -24 << 0 << true;
    QTest::newRow("no numbers") << "abc" << "x" << "maybe" << -24 << 0 << false;
}

void tst_SegmentSales::settings()
{
    QFETCH(QString, between);
    QFETCH(QString, itemIndex);
    QFETCH(QString, chart);
    IniFile ini;
    const QString section = QStringLiteral("Analysis");
    // isNull() and not isEmpty(): a null text leaves the key out of the settings, an empty one
    // would be written.
    if (!between.isNull())
        ini.writeString(section, QStringLiteral("Between"), between);
    if (!itemIndex.isNull())
        ini.writeString(section, QStringLiteral("ItemIndex"), itemIndex);
    if (!chart.isNull())
        ini.writeString(section, QStringLiteral("Chart"), chart);
    const EnvOptions o = ReadEnvOptions(ini);
    QTEST(o.Between, "expectedBetween");
    QTEST(o.ItemIndex, "expectedItem");
    QTEST(o.Chart, "expectedChart");
}

// The spend is worked out from the average sales after they are cut: 333,333 / 33.333... =
// 9,999.99 is cut to 9999, while the totals, 1,000,000 / 100, would give 10,000. The average of
// the guests is not cut and shows 15 digits.
void tst_SegmentSales::averageRow_data()
{
    QTest::addColumn<qint64>("sales");
    QTest::addColumn<qint64>("guests");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a third") << qint64(1000000) << qint64(100) << 3 << QStringList{"333333", "33.3333333333333", "9999"};
    QTest::newRow("two thirds cut") << qint64(2000000) << qint64(200) << 3 << QStringList{"666666", "66.6666666666667", "9999"};
    QTest::newRow("one row") << qint64(17500) << qint64(8) << 1 << QStringList{"17500", "8", "2187"};
    // Without guests their average is 0 and the spend stays empty, so nothing is divided by 0.
    QTest::newRow("no guests") << qint64(1000) << qint64(0) << 2 << QStringList{"500", "0", ""};
}

void tst_SegmentSales::averageRow()
{
    QFETCH(qint64, sales);
    QFETCH(qint64, guests);
    QFETCH(int, rows);
    SegmentResult r;
    r.kind = SegmentKind::Weekday;
    SegmentRow total;
    total.total = true;
    total.sumPrice = Currency::fromYen(sales);
    total.numGuest = guests;
    r.rows.push_back(total);
    // The detail rows are left empty: the average is the total row divided by their number, so
    // only the count matters.
    for (int i = 0; i < rows; ++i)
        r.rows.push_back(SegmentRow{});
    // Grid row 1 is the average row; sales, guests and spend are its columns 2 to 4.
    QTEST(FillSegmentGrid(r).rows[1].mid(2, 3), "expected");
}

void tst_SegmentSales::gridAverageAndMaxima()
{
    // Three months of 1,000,000 yen and 100 guests in all.
    SegmentResult r;
    r.kind = SegmentKind::Monthly;
    SegmentRow total;
    total.total = true;
    total.sumPrice = Currency::fromYen(1000000);
    total.numGuest = 100;
    total.custPrice = 10000;
    total.dayParts = {600000, 0, 0, 0, 400000};
    r.rows.push_back(total);
    const std::array<qint64, 3> sales = {200000, 500000, 300000};
    const std::array<qint64, 3> guests = {20, 30, 50};
    for (int i = 0; i < 3; ++i) {
        SegmentRow d;
        d.date = QDate(2024, 1 + i, 1);
        d.axisText = d.date.toString(QStringLiteral("yyyy/MM/dd"));
        d.sumPrice = Currency::fromYen(sales[std::size_t(i)]);
        d.numGuest = guests[std::size_t(i)];
        d.custPrice = sales[std::size_t(i)] / guests[std::size_t(i)];
        // The middle month has all its sales at night, the other two have theirs in the morning
        // and -5 at night. So the largest figures of columns 5 and 9 come from different rows, and
        // column 9 holds negative figures beside its maximum.
        d.dayParts = {i == 1 ? 0 : sales[std::size_t(i)], 0, 0, 0, i == 1 ? sales[std::size_t(i)] : -5};
        r.rows.push_back(d);
    }
    const SegmentGridText g = FillSegmentGrid(r);
    // Total, average and the three months, in this order.
    QCOMPARE(g.rows.size(), std::size_t(5));
    // From column 1 on: axis, sales, guests, spend and then the day parts in columns 5 to 9. The
    // average row has no day parts, so its column 5 is empty.
    QCOMPARE(g.rows[0].mid(1, 5), (QStringList{"合計 ", "1000000", "100", "10000", "600000"}));
    QCOMPARE(g.rows[1].mid(1, 5), (QStringList{"平均 ", "333333", "33.3333333333333", "9999", ""}));
    QCOMPARE(g.rows[3][1], QStringLiteral("2024/02/01"));
    // The maxima leave the total row out: 500,000 is February's sales, not the 1,000,000 of all
    // three months, and the 300,000 of column 5 is March's morning, not the total's 600,000.
    QCOMPARE(g.max[2], 500000.0);
    QCOMPARE(g.max[3], 50.0);
    // February again: 500,000 / 30 guests = 16,666.67, cut when the row was built.
    QCOMPARE(g.max[4], 16666.0);
    QCOMPARE(g.max[5], 300000.0);
    QCOMPARE(g.max[6], 0.0); // all 0: no bars
    QCOMPARE(g.max[9], 500000.0);

    // No guests at all: the average spend stays empty.
    for (SegmentRow &row : r.rows) {
        // Guests and spend go, the sales stay: their average is still 333,333, while the spend of
        // the average and of the detail rows has to be empty.
        row.numGuest = 0;
        row.custPrice.reset();
    }
    const SegmentGridText none = FillSegmentGrid(r);
    QCOMPARE(none.rows[1].mid(1, 4), (QStringList{"平均 ", "333333", "0", ""}));
    QCOMPARE(none.rows[2][4], QString());
}

void tst_SegmentSales::gridOfTotalOnlyIsEmpty()
{
    SegmentResult r;
    // A default result has no row at all, not even a total, and the grid still gets its three
    // lines.
    QCOMPARE(FillSegmentGrid(r).rows.size(), std::size_t(3));
}

void tst_SegmentSales::selectedMonth()
{
    QCOMPARE(SelectedMonthOf(QStringLiteral("2024/03/01")), QDate(2024, 3, 1));
    // The month is padded to two places, so March has a space before its 3.
    QCOMPARE(SelectedMonthText(SelectedMonthOf(QStringLiteral("2024/03/01"))), QStringLiteral("2024年 3月"));
    // An empty month grid chooses the zero date.
    QCOMPARE(SelectedMonthText(SelectedMonthOf(QString())), QStringLiteral("1899年 12月"));
}

void tst_SegmentSales::reportPages_data()
{
    QTest::addColumn<int>("details");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastPageRows");
    // The first page takes 24 rows and the later ones 26: 50 = 24 + 26 fills two pages, and 51
    // leaves a single row for the third.
    QTest::newRow("24") << 24 << 1 << 24;
    QTest::newRow("25") << 25 << 2 << 1;
    QTest::newRow("26") << 26 << 2 << 2;
    QTest::newRow("50") << 50 << 2 << 26;
    QTest::newRow("51") << 51 << 3 << 1;
}

void tst_SegmentSales::reportPages()
{
    QFETCH(int, details);
    QFETCH(int, pages);
    QFETCH(int, lastPageRows);
    SegmentResult r;
    r.kind = SegmentKind::Weekday;
    SegmentRow total;
    total.total = true;
    total.numGuest = details;
    total.sumPrice = Currency::fromYen(1000 * details);
    r.rows.push_back(total);
    for (int i = 0; i < details; ++i) {
        SegmentRow d;
        // The prefix 行 marks the detail rows, so they can be counted among the other texts of a
        // page.
        d.axisText = QStringLiteral("行%1").arg(i + 1);
        d.sumPrice = Currency::fromYen(1000);
        d.numGuest = 1;
        r.rows.push_back(d);
    }
    // The number worked out beforehand and the pages really made have to agree, since the page
    // text names the total.
    QCOMPARE(SegmentReportPageCount(details), pages);
    TPrevX canvas;
    PrintSettings settings;
    SegmentReportInput in;
    // The input holds a pointer, so r has to live until the report has been made.
    in.result = &r;
    in.today = QDate(2024, 3, 20);
    QVERIFY(PrintSegmentReport(canvas, settings, in));
    QCOMPARE(canvas.PageCount(), pages);
    // Both numbers are padded to width 3, and on the last page they are the same.
    QVERIFY(pageTexts(canvas, pages - 1).contains(QStringLiteral("Page:%1/%2").arg(pages, 3).arg(pages, 3)));
    int rows = 0;
    for (const QString &s : pageTexts(canvas, pages - 1))
        rows += s.startsWith(u'行') ? 1 : 0;
    QCOMPARE(rows, lastPageRows);
    // Together with the count above this shows that the last page carries the end of the list and
    // that no row was dropped at a page break before it.
    QVERIFY(pageTexts(canvas, pages - 1).contains(QStringLiteral("行%1").arg(details)));
}

void tst_SegmentSales::reportHeadAndTotals()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addMarch(t.db());
    SegmentResult r;
    // Gives four detail rows (types 0, 1, 2 and 7) with 13,500 yen and 6 guests, from which the
    // averages below follow: 13,500 / 4 = 3,375 and 6 / 4 = 1.5.
    MT_TRY(r = QuerySegments(t.db(), SegmentUnit::Guest, SegmentKind::GuestType, 0, kMarch));
    TPrevX canvas;
    PrintSettings settings;
    SegmentReportInput in;
    in.result = &r;
    in.storeNo = QStringLiteral("001");
    in.storeName = QStringLiteral("本店");
    in.today = QDate(2024, 3, 20);
    in.selectedMonthText = QStringLiteral("2024年 3月");
    in.measureName = QStringLiteral("売上高");
    QVERIFY(PrintSegmentReport(canvas, settings, in));
    QCOMPARE(canvas.Orientation(), DMORIENT_LANDSCAPE);
    QCOMPARE(canvas.Title, QStringLiteral("客タイプ別売上集計表（客単価）"));
    const QStringList texts = pageTexts(canvas, 0);
    QVERIFY(texts.contains(QStringLiteral("001  本店")));
    QVERIFY(texts.contains(QStringLiteral("期間：2024年 3月　５時間帯<売上高>")));
    QVERIFY(texts.contains(QStringLiteral("            合計")));
    // contains() compares whole items, so the spaces belong to the expectation: these figures are
    // padded on the left to 15 places.
    QVERIFY(texts.contains(QStringLiteral("         13,500"))); // the total's sales
    QVERIFY(texts.contains(QStringLiteral("          3,375"))); // average sales over four rows
    QVERIFY(texts.contains(QStringLiteral("            1.5"))); // average guests
    QVERIFY(texts.contains(QStringLiteral("          2,250"))); // 3,375 / 1.5
    QVERIFY(texts.contains(QStringLiteral("--")));               // type 7
    QVERIFY(!texts.contains(QStringLiteral("            ---")));
}

// The moc file is generated from this .cpp, as the Q_OBJECT class is declared in it, and its
// include has to stay below the class.
QTEST_MAIN(tst_SegmentSales)
#include "tst_segmentsales.moc"
