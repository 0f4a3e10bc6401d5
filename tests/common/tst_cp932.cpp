/*
 * Checks code page 932 helpers: byte counts, single-byte and alphanumeric tests, widening to
 * full-width text, and the search for a character the page cannot hold. The tables tie the helpers
 * together: the counted length must match what the encoder produces, and widened text must be
 * encodable at two bytes per character.
 */
#include "common/Cp932.h"

#include <QTest>

class tst_Cp932 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widths_data();
    void widths();
    void fullWidth_data();
    void fullWidth();
    void encodable_data();
    void encodable();
};

void tst_Cp932::widths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("singleByte");
    QTest::addColumn<bool>("alnum");
    // With no character to object to, both tests answer true, so callers have to check for empty
    // text themselves.
    QTest::newRow("empty") << "" << 0 << true << true;
    QTest::newRow("ascii letters and digits") << "Ab12" << 4 << true << true;
    QTest::newRow("hyphen is not alphanumeric") << "A-1" << 3 << true << false;
    QTest::newRow("blank is not alphanumeric") << "A 1" << 3 << true << false;
    QTest::newRow("half-width katakana") << "ｶﾞｯｺｳ" << 5 << true << false;
    QTest::newRow("full-width digit") << "1２" << 3 << false << false;
    QTest::newRow("kanji") << "株式会社" << 8 << false << false;
    // Three half-width kana at 1 byte, two kanji at 2 and one letter at 1 make 3 + 4 + 1 = 8.
    QTest::newRow("mixed") << "ｱｲｳ商店A" << 8 << false << false;
    QTest::newRow("full-width blank") << "　" << 2 << false << false;
}

void tst_Cp932::widths()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(bool, singleByte);
    QFETCH(bool, alnum);
    QCOMPARE(Cp932ByteLength(text), bytes);
    QCOMPARE(int(EncodeCp932(text).size()), bytes);
    QCOMPARE(IsAllSingleByte(text), singleByte);
    QCOMPARE(IsHalfWidthAlnum(text), alnum);
}

void tst_Cp932::fullWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("full");
    // Half-width kana carry the voiced mark as a character of its own; joining it turns four
    // characters into three.
    QTest::newRow("voiced mark joined") << "ｶﾞ1A" << "ガ１Ａ";
    QTest::newRow("semi-voiced mark joined") << "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ" << "パピプペポ";
    QTest::newRow("vu") << "ｳﾞｨ" << "ヴィ";
    QTest::newRow("voiced t-row") << "ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ" << "ダヂヅデド";
    // These kana have no voiced or semi-voiced form in the page, so the mark is widened and kept
    // as a separate character.
    QTest::newRow("mark that cannot join stays") << "ｱﾞﾏﾟ" << "ア゛マ゜";
    QTest::newRow("small tsu takes no mark") << "ｯﾞ" << "ッ゛";
    QTest::newRow("lone marks") << "ﾞﾟ" << "゛゜";
    QTest::newRow("signs and blank") << "a-b (c)" << "ａ－ｂ　（ｃ）";
    QTest::newRow("punctuation") << "｡｢｣､･ｰ" << "。「」、・ー";
    QTest::newRow("tilde and backslash") << "~\\" << "～＼";
    QTest::newRow("already full width") << "漢字ＡＢ" << "漢字ＡＢ";
    QTest::newRow("empty") << "" << "";
}

void tst_Cp932::fullWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, full);
    const QString got = ToFullWidth(text);
    QCOMPARE(got, full);
    QVERIFY(CanEncodeCp932(got));
    // Two bytes each proves that no half-width character is left: the three characters of ガ１Ａ take
    // 6 bytes.
    QCOMPARE(Cp932ByteLength(got), 2 * int(got.size()));
}

void tst_Cp932::encodable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("offender");
    QTest::newRow("ascii") << "Shop 1" << "";
    QTest::newRow("japanese and NEC specials") << "株式会社①ｶﾅ～" << "";
    // This kanji is a surrogate pair in a QString, so the offender is two code units long and must
    // not be split.
    QTest::newRow("outside the plane") << "吉野家と𠮷野家" << "𠮷";
    QTest::newRow("latin letter") << "Café" << "é";
    QTest::newRow("two offenders: the first is named") << "ü и" << "ü";
}

void tst_Cp932::encodable()
{
    QFETCH(QString, text);
    QFETCH(QString, offender);
    QCOMPARE(FirstNonCp932Char(text), offender);
    QCOMPARE(CanEncodeCp932(text), offender.isEmpty());
    // The answer does not depend on what was asked before.
    QCOMPARE(FirstNonCp932Char(text), offender);
}

QTEST_APPLESS_MAIN(tst_Cp932)
#include "tst_cp932.moc"
