// Comma-separated files as the program writes and reads them: quoting, code page 932 bytes, line
// ends, the comma-text item rule, values holding commas, quotes and line breaks, and the files a
// reader refuses whole with the line named.
#include "common/Cp932.h"
#include "common/CsvReader.h"
#include "common/CsvWriter.h"

#include <QBuffer>
#include <QTest>

// Two ways in are held against each other: ParseCsv takes a whole byte array and returns the lines
// or an error, and CsvReader hands out one line per call from a device. Expected bytes are spelled
// out where the format itself is at stake; elsewhere CsvLine and EncodeCp932 build the input.
class tst_CsvFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenBytes_data();
    void writtenBytes();
    void itemsOfALine_data();
    void itemsOfALine();
    void linesReadOneAfterAnother_data();
    void linesReadOneAfterAnother();
    void writtenValuesReadBack();
    void refusedFiles_data();
    void refusedFiles();
    void piecesGiveTheSameLines_data();
    void piecesGiveTheSameLines();
    void strictDecodingNamesTheFirstBadByte();
    void unencodableValueRefused();
};

void tst_CsvFile::writtenBytes_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QStringList{QStringLiteral("単位")} << QByteArray("\"\x92\x50\x88\xca\"\r\n");
    // Items are quoted whether they need it or not, and a null string is written as an empty pair
    // of quotes.
    QTest::newRow("quote doubled, comma kept") << QStringList{QStringLiteral("A\"B,C"), QString()}
                                              << QByteArray("\"A\"\"B,C\",\"\"\r\n");
    // ソ and 表 end in 0x5C, the byte of a backslash: written as they are.
    QTest::newRow("second byte 0x5C") << QStringList{QStringLiteral("ソ表")} << QByteArray("\"\x83\x5c\x95\x5c\"\r\n");
    // The break goes out raw between the quotes, so one row can cover several lines of the file.
    QTest::newRow("line break inside") << QStringList{QStringLiteral("a\r\nb")} << QByteArray("\"a\r\nb\"\r\n");
}

void tst_CsvFile::writtenBytes()
{
    QFETCH(QStringList, values);
    QFETCH(QByteArray, bytes);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(buffer);
    writer.writeRow(values);
    // The bytes are compared while the writer still exists, so writeRow has to pass them to the
    // device without waiting for a later call.
    QCOMPARE(buffer.data(), bytes);
}

void tst_CsvFile::itemsOfALine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("blank splits unquoted") << QByteArray("a b,c") << QStringList{"a", "b", "c"};
    QTest::newRow("blank kept quoted") << QByteArray("\"a b\",c") << QStringList{"a b", "c"};
    QTest::newRow("doubled quote") << QByteArray("\"a\"\"b\",c") << QStringList{"a\"b", "c"};
    QTest::newRow("trailing comma") << QByteArray("a,") << QStringList{"a", ""};
    QTest::newRow("empty between") << QByteArray("a,,b") << QStringList{"a", "", "b"};
    // Blanks and tabs around an item are skipped, so neither they nor the blank before the comma
    // add an item.
    QTest::newRow("leading blanks") << QByteArray("  \t\"x\" , y") << QStringList{"x", "y"};
    QTest::newRow("quoted empty") << QByteArray("\"\",\"\"") << QStringList{"", ""};
}

void tst_CsvFile::itemsOfALine()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, items);
    const CsvFile file = ParseCsv(line + "\r\n");
    QVERIFY2(file.ok(), qPrintable(file.error));
    // The closing CR LF ends the line and does not start an empty second one.
    QCOMPARE(file.lines.size(), 1);
    QCOMPARE(file.lines[0].items, items);
}

// One line object read line after line (its items written over each time) gives each line's
// items as the line read alone does: the same texts, the same null and empty strings.
void tst_CsvFile::linesReadOneAfterAnother_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    // Going from four items to two must drop the old third and fourth, and going on to six must
    // add new ones.
    QTest::newRow("shorter, then longer") << QList<QByteArray>{"aaaa,bbbb,cccc,dddd", "x,y", "1,2,3,4,5,6"};
    QTest::newRow("quoted over unquoted and back")
        << QList<QByteArray>{"abc,def,ghi", "\"q\",\"r\"\"s\",\"\"", "t,,u", "\"\",v,"};
    QTest::newRow("empty items over full ones") << QList<QByteArray>{"long text,more text", ",", "\"\",\"\"", "a,"};
    QTest::newRow("an empty line between") << QList<QByteArray>{"a,b,c", "", "d"};
    QTest::newRow("two-byte texts") << QList<QByteArray>{EncodeCp932(u"東京都,千代田区"), EncodeCp932(u"\"丸の内\",ﾏﾙﾉｳﾁ")};
}

void tst_CsvFile::linesReadOneAfterAnother()
{
    QFETCH(QList<QByteArray>, lines);
    QByteArray bytes;
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    // QBuffer works on this array itself, not on a copy, so it has to be filled first and must
    // outlive the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer);
    // Declared outside the loop on purpose: contents left from the previous line are what could
    // leak into the next.
    CsvFileLine line;
    for (const QByteArray &l : lines) {
        QVERIFY(reader.next(line));
        const CsvFile alone = ParseCsv(l + "\r\n");
        QVERIFY2(alone.ok(), qPrintable(alone.error));
        // For a line with nothing in it, the expected list is empty whether ParseCsv reports no
        // line or one without items.
        const QStringList expected = alone.lines.isEmpty() ? QStringList() : alone.lines[0].items;
        QCOMPARE(line.items, expected);
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(line.items[i].isNull(), expected[i].isNull());
    }
    QVERIFY(!reader.next(line));
    // next returns false both at the end and on an error; failed tells which one it was.
    QVERIFY(!reader.failed());
}

void tst_CsvFile::writtenValuesReadBack()
{
    const QList<QStringList> rows{
        {QStringLiteral("A\"B,C"), QStringLiteral("ソ表"), QString()},
        {QStringLiteral("line\r\nbreak"), QStringLiteral("山田 太郎"), QStringLiteral("-0.0001")},
        {QStringLiteral("\"\""), QStringLiteral(","), QStringLiteral("x\ny")},
    };
    QByteArray bytes;
    for (const QStringList &r : rows)
        bytes += CsvLine(r);
    const CsvFile file = ParseCsv(bytes);
    QVERIFY2(file.ok(), qPrintable(file.error));
    QCOMPARE(file.lines.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(file.lines[i].items, rows[i]);
    // Line numbers count the file's lines: the value with a line break takes two.
    QCOMPARE(file.lines[1].line, 2);
    QCOMPARE(file.lines[2].line, 4);
}

void tst_CsvFile::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bad");
    // The column counts items from 1, not bytes: the third item's bad quote is reported as 3.
    QTest::addColumn<int>("column");
    // The quote pairs with the next line's first one, which text follows: no way to read it.
    QTest::newRow("unclosed quote") << QByteArray("\"abc,def\r\n") << 1;
    QTest::newRow("text after a closing quote") << QByteArray("\"abc\"def,\"x\"\r\n") << 1;
    QTest::newRow("not code page 932") << QByteArray("\"\x85\x40\"\r\n") << 1;
    // The lead byte needs a second byte, but the closing quote, 0x22, follows and cannot be one.
    QTest::newRow("lone lead byte") << QByteArray("\"a\x81\"\r\n") << 1;
    QTest::newRow("NUL byte") << QByteArray("\"a\0b\"\r\n", 8) << 1;
    QTest::newRow("unclosed quote, third item") << QByteArray("\"ok\",x,\"abc,def\r\n") << 3;
    QTest::newRow("not code page 932, second item") << QByteArray("\"ok\",\"\x85\x40\"\r\n") << 2;
    QTest::newRow("NUL byte, second item unquoted") << QByteArray("\"ok\",a\0b\r\n", 12) << 2;
}

void tst_CsvFile::refusedFiles()
{
    QFETCH(QByteArray, bad);
    QFETCH(int, column);
    QByteArray bytes;
    for (int i = 1; i < 57; ++i)
        bytes += "\"ok\",\"" + QByteArray::number(i) + "\"\r\n";
    bytes += bad;
    for (int i = 58; i <= 60; ++i)
        bytes += "\"ok\",\"" + QByteArray::number(i) + "\"\r\n";
    const CsvFile file = ParseCsv(bytes);
    QVERIFY(!file.ok());
    QCOMPARE(file.errorLine, 57);
    QCOMPARE(file.errorColumn, column);
    QVERIFY2(file.error.startsWith(QStringLiteral("57行目：")), qPrintable(file.error));
    QVERIFY2(file.error.endsWith(QStringLiteral("（桁%1）").arg(column)), qPrintable(file.error));
    // ParseCsv gives all or nothing: the 56 good lines are withheld as well.
    QVERIFY(file.lines.isEmpty());

    // Read a byte at a time, the 56 lines before come out first, then the same error.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The second argument is the number of bytes taken from the device at a time. Unlike ParseCsv,
    // the reader has already handed out lines when the error turns up, so a caller has to be ready
    // to discard them.
    CsvReader reader(buffer, 1);
    CsvFileLine line;
    int lines = 0;
    while (reader.next(line))
        ++lines;
    QCOMPARE(lines, 56);
    QVERIFY(reader.failed());
    QCOMPARE(reader.error().text, file.error);
}

void tst_CsvFile::piecesGiveTheSameLines_data()
{
    QTest::addColumn<int>("piece");
    for (int piece : {1, 2, 3, 5, 64})
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(piece))) << piece;
}

// Pieces cut a two-byte character, a CR LF, a doubled quote and a quoted line break in two: the
// lines and their numbers are those of the file read whole.
void tst_CsvFile::piecesGiveTheSameLines()
{
    QFETCH(int, piece);
    QByteArray bytes;
    for (const QStringList &r : QList<QStringList>{{QStringLiteral("ソ表"), QStringLiteral("A\"\"B,C")},
                                                   {QStringLiteral("line\r\nbreak"), QString()},
                                                   {QStringLiteral("山田 太郎"), QStringLiteral("\"")}})
        bytes += CsvLine(r);
    // Adds what the writer does not produce: leading blanks, unquoted items, a trailing comma, an
    // empty line, line ends of LF alone and CR alone, and a last line without an end.
    bytes += EncodeCp932(u"  表,二 三,\r\n\r\n\"x\"\n\"y\"\r末");
    const QList<CsvFileLine> expected{
        {1, {QStringLiteral("ソ表"), QStringLiteral("A\"\"B,C")}},
        {2, {QStringLiteral("line\r\nbreak"), QString()}},
        {4, {QStringLiteral("山田 太郎"), QStringLiteral("\"")}},
        {5, {QStringLiteral("表"), QStringLiteral("二"), QStringLiteral("三"), QString()}},
        {6, {}},
        {7, {QStringLiteral("x")}},
        {8, {QStringLiteral("y")}},
        {9, {QStringLiteral("末")}},
    };
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer, piece);
    QList<CsvFileLine> lines;
    CsvFileLine line;
    while (reader.next(line))
        lines << line;
    QVERIFY2(!reader.failed(), qPrintable(reader.error().text));
    // Shows that the input really was cut. It is 80 bytes long, so even pieces of 64 need a second
    // one.
    QVERIFY(reader.pieces() > 1);
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].line, expected[i].line);
        QCOMPARE(lines[i].items, expected[i].items);
    }
}

void tst_CsvFile::strictDecodingNamesTheFirstBadByte()
{
    qsizetype bad = -1;
    QCOMPARE(DecodeCp932Strict(QByteArray("\x83\x5c\x95\x5c")).value_or(QString()), QStringLiteral("ソ表"));
    QVERIFY(!DecodeCp932Strict(QByteArray("ab\r\n\x83\x5c\xff\x41"), &bad));
    // The offset counts bytes from 0: a, b, CR, LF and the two bytes of ソ fill 0 to 5, so 0xFF is
    // at 6.
    QCOMPARE(bad, 6);
}

void tst_CsvFile::unencodableValueRefused()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(buffer);
    QVERIFY_THROWS_EXCEPTION(CsvEncodeError, writer.writeRow({QStringLiteral("ok"), QStringLiteral("😀")}));
    // The first value could be written, yet nothing reached the device: a row goes out whole or
    // not at all.
    QVERIFY(buffer.data().isEmpty());
}

QTEST_GUILESS_MAIN(tst_CsvFile)
#include "tst_csvfile.moc"
