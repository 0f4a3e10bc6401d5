/*
 * Checks a printf-like formatter and its helpers for numbers and for texts measured in CP932
 * bytes. The pattern rows call the formatter while the table is being built, so a row holds a
 * finished result next to the expected text and the test slot only compares the two. Widths and
 * precisions of texts count bytes, two for a kanji and one for a half-width kana. The last table
 * drives the cutting, measuring and padding helpers together.
 */
#include "common/Cp932.h"
#include "common/TextFormat.h"

#include <QTest>

class tst_TextFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void patterns_data();
    void patterns();
    void limits();
    void cutNeverSplitsACharacter_data();
    void cutNeverSplitsACharacter();
};

void tst_TextFormat::patterns_data()
{
    QTest::addColumn<QString>("formatted");
    QTest::addColumn<QString>("expected");
    const QString kanji = QStringLiteral("株式会社山田商店");
    QTest::newRow("left cut ascii") << QStringLiteral("[") + Fmt(u"%-5.5s", QStringLiteral("abcdefg")) + "]" << "[abcde]";
    QTest::newRow("left pad kanji") << QStringLiteral("[") + Fmt(u"%-20.20s", kanji) + "]" << "[株式会社山田商店    ]";
    // Half-width kana take one byte each, and the voicing mark is a character of its own: 5 bytes,
    // so 3 blanks fill the width of 8.
    QTest::newRow("right pad") << QStringLiteral("[") + Fmt(u"%8s", QStringLiteral("ｶﾞｯｺｳ")) + "]" << "[   ｶﾞｯｺｳ]";
    // Five bytes end in the middle of the third kanji. The cut falls back to 4 bytes and the
    // padding brings the field up to 5 again, so columns stay aligned.
    QTest::newRow("cut inside a kanji") << QStringLiteral("[") + Fmt(u"%-5.5s", kanji) + "]" << "[株式 ]";
    QTest::newRow("right cut inside") << QStringLiteral("[") + Fmt(u"%5.5s", kanji) + "]" << "[ 株式]";
    QTest::newRow("no width") << Fmt(u"担当：%s様", QStringLiteral("佐藤")) << "担当：佐藤様";
    QTest::newRow("page") << Fmt(u"Page:%3d/%3d", 2, 12) << "Page:  2/ 12";
    QTest::newRow("slip page") << Fmt(u"Page:%2d/%2d", 1, 3) << "Page: 1/ 3";
    QTest::newRow("two digits") << Fmt(u"%4d / %2.2d", 2026, 5) << "2026 / 05";
    QTest::newRow("money yen") << Fmt(u"%10.0n", Currency::fromYen(1234567)) << " 1,234,567";
    QTest::newRow("money half away") << Fmt(u"%6.0n", *Currency::parse(u"-2.5")) << "    -3";
    QTest::newRow("money two decimals") << Fmt(u"%n", *Currency::parse(u"1234.565")) << "1,234.57";
    QTest::newRow("real one decimal") << Fmt(u"%7.1n", 1234.25) << "1,234.3";
    // As a double, 2.675 lies slightly below the tie, and rounding the binary value would give
    // 2.67. The expected 2.68 requires rounding on the decimal digits.
    QTest::newRow("real 2.675") << Fmt(u"%.2n", 2.675) << "2.68";
    // A value that rounds to zero loses its minus sign.
    QTest::newRow("real small negative") << Fmt(u"%5.1n", -0.04) << "  0.0";
    // Rounding comes before grouping: 999.96 carries to 1000.0, and only then is the comma due.
    QTest::newRow("real carry") << Fmt(u"%.1n", 999.96) << "1,000.0";
    // A line longer than most cells: texts, blanks, numbers and literals go on past where a
    // short cell ends.
    QTest::newRow("long line") << Fmt(u"%-250.250s|%8.0n|%s|%%", kanji, Currency::fromYen(-1234567), kanji)
                               << kanji + QString(234, u' ') + QStringLiteral("|-1,234,567|") + kanji + QStringLiteral("|%");
    QTest::newRow("integer as number") << Fmt(u"%10.0n 円", 1500000) << " 1,500,000 円";
    QTest::newRow("percent") << Fmt(u"%10.1n ％", 33.333) << "      33.3 ％";
    QTest::newRow("no comma f") << Fmt(u"%8.2f", 12345.678) << "12345.68";
    QTest::newRow("precision dot only") << Fmt(u"%3.n", 7.6) << "  8";
    QTest::newRow("literal percent") << Fmt(u"100%%") << "100%";
    // A pattern with no argument left prints as an empty text in its width.
    QTest::newRow("missing argument") << Fmt(u"[%5s]") << "[     ]";
    QTest::newRow("text as number") << Fmt(u"%6.0n", QStringLiteral("12345")) << "12,345";
    QTest::newRow("combined") << Fmt(u"%6s %-4.4s", QStringLiteral("12.5"), QStringLiteral("ｋｇ")) << "  12.5 ｋｇ";
    // A character outside CP932 counts as two here, one for each half of its surrogate pair: 1 + 2
    // fills the 3. In the next row a limit of 2 would split the pair, so a blank takes its place.
    QTest::newRow("cut keeps a surrogate pair whole") << Fmt(u"[%-3.3s]", QStringLiteral("a😀b")) << "[a😀]";
    QTest::newRow("cut inside a surrogate pair") << Fmt(u"[%-2.2s]", QStringLiteral("a😀b")) << "[a ]";
    // 17 kanji make 34 bytes. The precision keeps 30 of them, 15 kanji, and the width of 40 adds
    // 10 blanks.
    QTest::newRow("width smaller than cut") << Fmt(u"[%-40.30s]", QStringLiteral("株式会社山田商店本店営業部第一課長")) << "[株式会社山田商店本店営業部第一          ]";
    QTest::newRow("cut without width") << Fmt(u"[%0.4s]", QStringLiteral("ABCDEF")) << "[ABCD]";
    QTest::newRow("upper-case type") << Fmt(u"[%-4S][%3S]", QStringLiteral("ｇ"), QStringLiteral("本")) << "[ｇ  ][ 本]";
    QTest::newRow("left-justified number") << Fmt(u"[%-10.0n]", 1234567.0) << "[1,234,567 ]";
    QTest::newRow("number then percent") << Fmt(u"%4.0n%%", 12.5) << "  13%";
    QTest::newRow("half away from zero") << Fmt(u"%.0n %.0n", 0.5, -0.5) << "1 -1";
    QTest::newRow("decimal half on 15 digits") << Fmt(u"%.2n", 1.005) << "1.01";
    QTest::newRow("large real") << Fmt(u"%n", 1e20) << "100,000,000,000,000,000,000.00";
    QTest::newRow("tiny real") << Fmt(u"%.3f", 1e-20) << "0.000";
    QTest::newRow("money rounding to zero has no sign") << Fmt(u"%.0n", *Currency::parse(u"-0.4")) << "0";
    QTest::newRow("money beyond four decimals") << Fmt(u"%.6f", *Currency::parse(u"1.2345")) << "1.234500";
    QTest::newRow("text that is no number") << Fmt(u"%n", QStringLiteral("abc")) << "0.00";
    QTest::newRow("real as integer is cut") << Fmt(u"%d", -2.7) << "-2";
    QTest::newRow("money as integer is cut") << Fmt(u"%d", *Currency::parse(u"12.9")) << "12";
    // The precision counts digits without the sign, so the result is longer than the width of 2.
    QTest::newRow("negative with digits") << Fmt(u"%2.2d", -5) << "-05";
    QTest::newRow("hexadecimal") << Fmt(u"%4.4x %x", 255, 3054) << "00FF BEE";
    QTest::newRow("unsigned") << Fmt(u"%u", 7) << "7";
    // An unknown pattern is copied as it stands and leaves its argument to the next pattern.
    QTest::newRow("unknown pattern uses no argument") << Fmt(u"%q %s", QStringLiteral("x")) << "%q x";
    QTest::newRow("percent at the end") << Fmt(u"50%") << "50%";
    QTest::newRow("narrow literal") << Fmt(u"%-4s|", "ab") << "ab  |";
    QTest::newRow("size of a list") << Fmt(u"%3d件", QStringList{"a", "b"}.size()) << "  2件";
    QTest::newRow("texts around patterns") << Fmt(u"〒%-7s TEL:%-6.6s", QStringLiteral("1234567"), QStringLiteral("03-1234-5678"))
                                           << "〒1234567 TEL:03-123";
}

void tst_TextFormat::patterns()
{
    QFETCH(QString, formatted);
    QFETCH(QString, expected);
    QCOMPARE(formatted, expected);
}

void tst_TextFormat::limits()
{
    // Absurd widths and decimals are capped instead of exhausting memory.
    QCOMPARE(Fmt(u"%99999999999s", QStringLiteral("a")).size(), 4096);
    // The decimals stop at 30: "1", the point and 30 digits make 32 characters.
    QCOMPARE(Fmt(u"%.99n", 1.0).size(), 32);
    QCOMPARE(FormatNumber(-1234.5, 0), QStringLiteral("-1,235"));
    // The third argument switches off the thousands separators.
    QCOMPARE(FormatNumber(-1234.5, 1, false), QStringLiteral("-1234.5"));
    QCOMPARE(FormatNumber(Currency::fromYen(-1234567), 0), QStringLiteral("-1,234,567"));
}

void tst_TextFormat::cutNeverSplitsACharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("cut");
    QTest::newRow("even") << "あいう" << 4 << "あい";
    QTest::newRow("odd inside") << "あいう" << 5 << "あい";
    // A, あ and ｱ take 1 + 2 + 1 = 4 bytes, so the limit falls exactly between two characters.
    QTest::newRow("mixed") << "Aあｱい" << 4 << "Aあｱ";
    QTest::newRow("zero") << "あ" << 0 << "";
    QTest::newRow("whole") << "ab" << 10 << "ab";
}

void tst_TextFormat::cutNeverSplitsACharacter()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(QString, cut);
    QCOMPARE(CutCp932(text, bytes), cut);
    QVERIFY(Cp932ByteLength(CutCp932(text, bytes)) <= bytes);
    // Padding the cut text must give exactly the asked number of bytes, also where the cut stopped
    // one byte short: at 5, あい has 4 and gets one blank.
    QCOMPARE(Cp932ByteLength(PadCp932(CutCp932(text, bytes), bytes, true)), std::max(bytes, 0));
}

QTEST_APPLESS_MAIN(tst_TextFormat)
#include "tst_textformat.moc"
