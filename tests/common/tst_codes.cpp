/*
 * Checks small helpers that turn codes, figures and shapes into the form the rest of the program
 * uses: postal code keys, rounding amounts, captions, blended colours, picture frames and fixed
 * lists. The table-driven tests call one function per row and concentrate on the edges, such as
 * empty text, zero sizes and positions out of range. The weather place tests work on two linked
 * lists, where the position of a region in the first selects its points in the second.
 */
#include "common/Codes.h"
#include "common/Conversions.h"
#include "common/Drawing.h"
#include "common/FixedLists.h"
#include "common/WeatherPlaces.h"

#include <QSet>
#include <QTest>

// Lets an EdgeRect be stored as a column value in fitRect_data().
Q_DECLARE_METATYPE(EdgeRect)

class tst_Codes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zipCodes_data();
    void zipCodes();
    void powersOfTen_data();
    void powersOfTen();
    void foodCodeCaption();
    void blendColor_data();
    void blendColor();
    void fitRect_data();
    void fitRect();
    void weatherPlaces();
    void weatherPointCodes();
    void fixedLists();
};

// Hyphens are dropped first, then zeros are added on the right up to seven digits: "1-2-3" becomes
// 123 and then 1230000. Longer input is not cut, so a key can exceed seven digits.
void tst_Codes::zipCodes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::newRow("five digits with hyphen") << "123-45" << "1234500";
    QTest::newRow("seven digits with hyphen") << "123-4567" << "1234567";
    QTest::newRow("seven digits") << "1234567" << "1234567";
    QTest::newRow("two hyphens") << "1-2-3" << "1230000";
    QTest::newRow("empty") << "" << "0000000";
    QTest::newRow("longer stays") << "12345678" << "12345678";
}

void tst_Codes::zipCodes()
{
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QCOMPARE(NormalizeZipCode(typed), key);
}

// The result depends on the number of digits, not on their value: one digit gives 10, four give
// 10000. Empty text and seven digits give 0, so a caller must expect 0 as "no amount".
void tst_Codes::powersOfTen_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<qint64>("yen");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("one digit") << "7" << qint64(10);
    QTest::newRow("four digits") << "1234" << qint64(10000);
    QTest::newRow("six digits") << "999999" << qint64(1000000);
    QTest::newRow("seven digits") << "1234567" << qint64(0);
}

void tst_Codes::powersOfTen()
{
    QFETCH(QString, digits);
    QFETCH(qint64, yen);
    QCOMPARE(NextPowerOfTen(digits), Currency::fromYen(yen));
}

void tst_Codes::foodCodeCaption()
{
    QCOMPARE(FoodCodeCaption(0), QStringLiteral("材料ID"));
    QCOMPARE(FoodCodeCaption(1), QStringLiteral("材料コード"));
    QCOMPARE(FoodCodeCaption(2), QStringLiteral("JAN CODE"));
    // Numbers on either side of 0 to 2 give an empty text rather than the nearest caption.
    QVERIFY(FoodCodeCaption(3).isEmpty());
    QVERIFY(FoodCodeCaption(-1).isEmpty());
}

// The position runs from 0 to 255, and each colour part is blended separately and rounded to the
// nearest whole number.
void tst_Codes::blendColor_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");
    QTest::addColumn<QColor>("blend");
    const QColor white(255, 255, 255), black(0, 0, 0);
    QTest::newRow("half way to white") << 128 << black << white << QColor(128, 128, 128);
    QTest::newRow("start") << 0 << black << white << black;
    QTest::newRow("end") << 255 << black << white << white;
    QTest::newRow("beyond the end is clamped") << 256 << black << white << white;
    QTest::newRow("before the start is clamped") << -5 << black << white << black;
    // Worked for red: 255 + (104 - 255) * 90 / 255 is 201.7, so 202; green comes to 196.06 and
    // blue to 174.18.
    QTest::newRow("heading band") << 90 << white << QColor(104, 88, 26) << QColor(202, 196, 174);
    QTest::newRow("total band") << 60 << white << QColor(104, 88, 26) << QColor(219, 216, 201);
}

void tst_Codes::blendColor()
{
    QFETCH(int, pos);
    QFETCH(QColor, from);
    QFETCH(QColor, to);
    QFETCH(QColor, blend);
    QCOMPARE(BlendColor(pos, from, to), blend);
}

// The box is both input and output: it is shrunk to the proportions of the picture, centred in the
// spare room or kept at its top left corner.
void tst_Codes::fitRect_data()
{
    QTest::addColumn<EdgeRect>("box");
    QTest::addColumn<int>("picWidth");
    QTest::addColumn<int>("picHeight");
    QTest::addColumn<bool>("center");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<EdgeRect>("result");
    const EdgeRect square{0, 0, 100, 100};
    // 200 x 100 scaled to a width of 100 is 50 high; the spare 50 is halved, so the top is at 25.
    QTest::newRow("wide picture centred") << square << 200 << 100 << true << true << EdgeRect{0, 25, 100, 75};
    QTest::newRow("wide picture at the start") << square << 200 << 100 << false << true << EdgeRect{0, 0, 100, 50};
    QTest::newRow("tall picture centred") << square << 100 << 200 << true << true << EdgeRect{25, 0, 75, 100};
    // The height is 101 * 100 / 200 = 50.5, rounded to 51. Half of the remaining 49 is 24.5, which
    // also goes up, to 25, so the bottom is 76.
    QTest::newRow("half pixel rounds away and centres up") << EdgeRect{0, 0, 101, 100} << 200 << 100 << true << true
                                                         << EdgeRect{0, 25, 101, 76};
    // 150 * 480 / 640 is 112.5, rounded up to 113.
    QTest::newRow("thumbnail of a wide photo") << EdgeRect{0, 0, 150, 150} << 640 << 480 << false << true << EdgeRect{0, 0, 150, 113};
    QTest::newRow("box away from the origin keeps its start") << EdgeRect{10, 20, 110, 120} << 200 << 100 << false << true
                                                             << EdgeRect{10, 20, 110, 70};
    // With nothing to scale the function returns false and must leave the box as it was; this also
    // keeps it from dividing by zero for an empty picture.
    QTest::newRow("zero width box") << EdgeRect{5, 5, 5, 50} << 200 << 100 << true << false << EdgeRect{5, 5, 5, 50};
    QTest::newRow("zero picture width") << square << 0 << 100 << true << false << square;
    QTest::newRow("zero picture height") << square << 100 << 0 << true << false << square;
}

void tst_Codes::fitRect()
{
    QFETCH(EdgeRect, box);
    QFETCH(int, picWidth);
    QFETCH(int, picHeight);
    QFETCH(bool, center);
    QFETCH(bool, fits);
    QFETCH(EdgeRect, result);
    QCOMPARE(FitRectToPicture(box, picWidth, picHeight, center), fits);
    // Checked for refused boxes too, where the expected result equals the input.
    QVERIFY(box == result);
}

void tst_Codes::weatherPlaces()
{
    const QStringList regions = FillPrefectureList();
    QCOMPARE(regions.size(), 50);
    QCOMPARE(regions.first(), QStringLiteral("1a 道北"));
    // The regions before this one take positions 0 to 3, so from here on the position is the code
    // plus 2: code 10 is at 12 and code 47 at 49.
    QCOMPARE(regions[4], QStringLiteral("2  青森県"));
    QCOMPARE(regions[12], QStringLiteral("10 群馬県"));
    QCOMPARE(regions.last(), QStringLiteral("47 沖縄県"));
    QCOMPARE(FillWeatherPointList(0).first(), QStringLiteral("1100 稚内（宗谷地方）"));
    QCOMPARE(FillWeatherPointList(29), QStringList{QStringLiteral("6200 大阪（大阪）")});
    QCOMPARE(FillWeatherPointList(49).size(), 7);
    QCOMPARE(FillWeatherPointList(49).first(), QStringLiteral("9110 本島中南部（那覇）"));
    // Positions just outside the list, such as -1 for no selection in a combo box, give an empty
    // list.
    QVERIFY(FillWeatherPointList(-1).isEmpty());
    QVERIFY(FillWeatherPointList(50).isEmpty());
}

void tst_Codes::weatherPointCodes()
{
    // Every region code and every point code is distinct, and every point code is one that the
    // weather fetch accepts (four digits, above 999).
    QSet<QString> regionCodes, pointCodes;
    int points = 0;
    const QStringList regions = FillPrefectureList();
    for (int i = 0; i < regions.size(); ++i) {
        // Region codes are compared as text because some, like "1a", are not numbers.
        // GetCommaField() is used here on entries that separate code and name by a space.
        QVERIFY(!regionCodes.contains(GetCommaField(0, regions[i])));
        regionCodes.insert(GetCommaField(0, regions[i]));
        for (const QString &p : FillWeatherPointList(i)) {
            const QString code = GetCommaField(0, p);
            QVERIFY2(code.size() == 4 && StrToIntSafe(code) > 999, qPrintable(p));
            QVERIFY2(!pointCodes.contains(code), qPrintable(p));
            pointCodes.insert(code);
            ++points;
        }
    }
    // The fixed total catches a point lost from or added to the lists, which the checks for
    // distinct codes would not notice.
    QCOMPARE(points, 142);
}

void tst_Codes::fixedLists()
{
    QCOMPARE(FixedName(WeatherNames, 0), QStringLiteral("---"));
    // Position 30 is the last name; the next one must give an empty text instead of reading past
    // the list.
    QCOMPARE(FixedName(WeatherNames, 30), QStringLiteral("暴風雪"));
    QVERIFY(FixedName(WeatherNames, 31).isEmpty());
    QCOMPARE(FillAdjustReasons(), QStringList({"期間償却品", "賞味期限切れ", "不良品", "店晒し", "在庫調整", "店舗移動", "持ち帰り", "廃棄処分"}));
    // The version comes from a macro, so the expected value follows the build and needs no change
    // here for a new version.
    QCOMPARE(GetVersionInfoItem(VersionInfoProductVersion), QStringLiteral(MENSALTO_VERSION));
    QVERIFY(GetVersionInfoItem(12).isEmpty());
}

QTEST_APPLESS_MAIN(tst_Codes)
#include "tst_codes.moc"
