/*
 * Checks three text formatters: FormatFloatPicture() puts a number into a picture of digit places,
 * FormatMaskText() lays characters into a mask, and FormatNumOrMask() chooses between the two ways
 * for a slip number. Each row is one call with its exact expected text, blanks included. The slip
 * rows follow the same picture and mask rules as the other two tables, so a change to those rules
 * can show up there as well.
 */
#include "common/NumberPicture.h"

#include <QTest>

class tst_NumberPicture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictures_data();
    void pictures();
    void masks_data();
    void masks();
    void slipNumbers_data();
    void slipNumbers();
};

void tst_NumberPicture::pictures_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("text");
    QTest::newRow("thousands") << 1234567.0 << "#,##0" << "1,234,567";
    QTest::newRow("thousands of a small number") << 12.0 << "#,##0" << "12";
    QTest::newRow("zero with a zero place") << 0.0 << "#,##0" << "0";
    // A # shows a digit only if there is one, so zero gives empty text here; a 0 forces its place.
    QTest::newRow("zero with no zero place") << 0.0 << "#,###" << "";
    QTest::newRow("leading zeros") << 12.0 << "000000" << "000012";
    QTest::newRow("more digits than places") << 1234567.0 << "000" << "1234567";
    QTest::newRow("literal between places") << 12345678.0 << "0000-0000" << "1234-5678";
    QTest::newRow("literal with zeros in front") << 1234567.0 << "0000-0000" << "0123-4567";
    // Digits fill the places from the right. Nine digits for eight places put the extra one in
    // front of the first place, so the literal still stands before the last four.
    QTest::newRow("extra digits at the first place") << 123456789.0 << "0000-0000" << "12345-6789";
    QTest::newRow("negative") << -1234.5 << "#,##0" << "-1,235";
    QTest::newRow("fixed decimals") << 1.5 << "0.00" << "1.50";
    QTest::newRow("optional decimals dropped with the point") << 1.0 << "0.##" << "1";
    QTest::newRow("optional decimals rounded") << 1.256 << "0.##" << "1.26";
    QTest::newRow("half away from zero") << 2.5 << "0" << "3";
    QTest::newRow("no integer zero") << 0.5 << "#.##" << ".5";
    QTest::newRow("percent sign is literal") << 12.34 << "##0.0%" << "12.3%";
    QTest::newRow("quoted literal") << 42.0 << "'No.'000" << "No.042";
    QTest::newRow("quoted placeholder") << 42.0 << "\"#\"0" << "#42";
    // The sections are for positive, negative and zero values. A negative section writes its own
    // sign, here the brackets, so no minus is added.
    QTest::newRow("negative section") << -5.0 << "0;(0)" << "(5)";
    QTest::newRow("zero section") << 0.0 << "0;(0);'ゼロ'" << "ゼロ";
    // The section goes by the rounded value: -0.4 becomes 0 with no decimals, so the third section
    // applies and not the second.
    QTest::newRow("rounds into the zero section") << -0.4 << "0;(0);-" << "-";
    // An empty negative section falls back to the first one, with a minus sign.
    QTest::newRow("empty negative section") << -5.0 << "0;;z" << "-5";
    QTest::newRow("no sign when it rounds to zero") << -0.4 << "0" << "0";
    QTest::newRow("no integer places") << 1.5 << ".00" << "1.50";
    QTest::newRow("empty picture is general") << 12.5 << "" << "12.5";
}

void tst_NumberPicture::pictures()
{
    QFETCH(double, value);
    QFETCH(QString, picture);
    QFETCH(QString, text);
    QCOMPARE(FormatFloatPicture(value, picture), text);
}

void tst_NumberPicture::masks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // The second field tells what the text holds: 0 means only the characters for the places; 1,
    // which is also the default, means the literals too.
    QTest::newRow("literals put in") << "000-0000;0;_" << "1234567" << "123-4567";
    QTest::newRow("literals in the text") << "000-0000;1;_" << "123-4567" << "123-4567";
    QTest::newRow("literals default to the text") << "000-0000" << "123-4567" << "123-4567";
    // Places left over become blanks and literals stay: 12, one blank, the dash, four blanks.
    QTest::newRow("short text leaves blanks") << "000-0000;0" << "12" << "12 -    ";
    // With ! the blanks move to the left: five characters in seven places leave two blanks in
    // front.
    QTest::newRow("filled from the right") << "!000-0000;0" << "12345" << "  1-2345";
    QTest::newRow("upper case") << ">LL-000;0" << "ab123" << "AB-123";
    QTest::newRow("lower then neither") << "<LL<>LL;0" << "ABCD" << "abCD";
    QTest::newRow("escaped place") << "\\A000;0" << "12" << "A12 ";
    QTest::newRow("blank literal") << "00_00;0" << "1234" << "12 34";
    QTest::newRow("long text is cut") << "00;0" << "12345" << "12";
    QTest::newRow("empty mask") << "" << "abc" << "abc";
}

void tst_NumberPicture::masks()
{
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(FormatMaskText(mask, text), result);
}

void tst_NumberPicture::slipNumbers_data()
{
    QTest::addColumn<QString>("slipNo");
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("result");
    QTest::newRow("zeros") << "12345" << "000000" << "012345";
    QTest::newRow("thousands") << "12345" << "#,##0" << "12,345";
    QTest::newRow("grouped digits") << "20240001" << "0000-0000" << "2024-0001";
    QTest::newRow("signed number") << "-12" << "0000" << "-0012";
    QTest::newRow("no format") << "00123" << "" << "123";
    QTest::newRow("letters go through the mask") << "A123" << "L-000;0" << "A-123";
    QTest::newRow("letters without a mask") << "A123" << "" << "A123";
    // Digits and a minus sign alone do not make a number. Such text comes back unchanged, not as 0
    // and not as an error.
    QTest::newRow("number characters that are no number") << "1-2" << "000" << "1-2";
}

void tst_NumberPicture::slipNumbers()
{
    QFETCH(QString, slipNo);
    QFETCH(QString, fmt);
    QFETCH(QString, result);
    QCOMPARE(FormatNumOrMask(slipNo, fmt), result);
}

QTEST_APPLESS_MAIN(tst_NumberPicture)
#include "tst_numberpicture.moc"
