#include "common/Cp932.h"
#include "common/TextFormat.h"

#include <QTest>

class tst_TextFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void patterns_data();
    void patterns();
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
    QTest::newRow("right pad") << QStringLiteral("[") + Fmt(u"%8s", QStringLiteral("ｶﾞｯｺｳ")) + "]" << "[   ｶﾞｯｺｳ]";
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
    QTest::newRow("real 2.675") << Fmt(u"%.2n", 2.675) << "2.68";
    QTest::newRow("real small negative") << Fmt(u"%5.1n", -0.04) << "  0.0";
    QTest::newRow("real carry") << Fmt(u"%.1n", 999.96) << "1,000.0";
    QTest::newRow("integer as number") << Fmt(u"%10.0n 円", 1500000) << " 1,500,000 円";
    QTest::newRow("percent") << Fmt(u"%10.1n ％", 33.333) << "      33.3 ％";
    QTest::newRow("no comma f") << Fmt(u"%8.2f", 12345.678) << "12345.68";
    QTest::newRow("precision dot only") << Fmt(u"%3.n", 7.6) << "  8";
    QTest::newRow("literal percent") << Fmt(u"100%%") << "100%";
    QTest::newRow("missing argument") << Fmt(u"[%5s]") << "[     ]";
    QTest::newRow("text as number") << Fmt(u"%6.0n", QStringLiteral("12345")) << "12,345";
    QTest::newRow("combined") << Fmt(u"%6s %-4.4s", QStringLiteral("12.5"), QStringLiteral("ｋｇ")) << "  12.5 ｋｇ";
}

void tst_TextFormat::patterns()
{
    QFETCH(QString, formatted);
    QFETCH(QString, expected);
    QCOMPARE(formatted, expected);
}

void tst_TextFormat::cutNeverSplitsACharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("cut");
    QTest::newRow("even") << "あいう" << 4 << "あい";
    QTest::newRow("odd inside") << "あいう" << 5 << "あい";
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
    QCOMPARE(Cp932ByteLength(PadCp932(CutCp932(text, bytes), bytes, true)), std::max(bytes, 0));
}

QTEST_APPLESS_MAIN(tst_TextFormat)
#include "tst_textformat.moc"
