// The CSV files of the report screens: fields read back whole through the program's comma-text
// reader, the exact bytes of a file, and failures that leave no file behind.
#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/CsvWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Works at three levels: single lines as text, whole tables through WriteCsvFile, which reports by
// returning a message, and rows built in a CsvWriter, which reports by throwing CsvEncodeError.
// Files go into a temporary folder made anew for each row and removed with it.
class tst_CsvWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsReadBack_data();
    void fieldsReadBack();
    void fileBytes();
    void badCharacterIsNamed_data();
    void badCharacterIsNamed();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void extension_data();
    void extension();
    void builtRows_data();
    void builtRows();
};

void tst_CsvWriter::fieldsReadBack_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << QStringList{QStringLiteral("丸一青果"), QStringLiteral("1234"), QStringLiteral("12.5")};
    QTest::newRow("inner quote") << QStringList{QStringLiteral("特製\"まかない\"丼"), QStringLiteral("-300")};
    QTest::newRow("quote at both ends") << QStringList{QStringLiteral("\"A\""), QStringLiteral("\"")};
    // Without quotes the blank field would vanish and "a, b" would split in two, since the reader
    // takes blanks and commas as separators.
    QTest::newRow("comma and blank") << QStringList{QStringLiteral("a, b"), QStringLiteral(" ")};
    // Three empty fields must come back as three: each needs its own pair of quotes to be counted.
    QTest::newRow("empty fields") << QStringList{QString(), QString(), QString()};
}

void tst_CsvWriter::fieldsReadBack()
{
    QFETCH(QStringList, fields);
    const QString line = CsvLineText(fields);
    QCOMPARE(SplitCommaText(line), fields);
    for (const QString &f : fields)
        QVERIFY(line.contains(CsvField(f)));
}

void tst_CsvWriter::fileBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("残高.csv"));
    CsvTable table;
    table.titles = {QStringLiteral("得意先"), QStringLiteral("売上額")};
    table.rows = {{QStringLiteral("さくら\"亭\""), QStringLiteral("4580")}, {QString(), QString()}};
    // An empty result means success; otherwise the text is the message for the user.
    QCOMPARE(WriteCsvFile(path, table), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The quotes around 亭 are doubled and the field's closing quote follows, which makes three in
    // a row. The row of null strings still has both its fields.
    const QByteArray expected = EncodeCp932(QStringLiteral("\"得意先\",\"売上額\"\r\n\"さくら\"\"亭\"\"\",\"4580\"\r\n\"\",\"\"\r\n"));
    QCOMPARE(bytes, expected);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // Replacing an older file.
    table.rows.removeLast();
    QCOMPARE(WriteCsvFile(path, table), QString());
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The title line and the one row left make two line ends; leftovers of the longer older file
    // would show up as more.
    QCOMPARE(file.readAll().count("\r\n"), 2);
}

void tst_CsvWriter::badCharacterIsNamed_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QString>("message");
    QTest::newRow("cell") << QStringList{QStringLiteral("得意先"), QStringLiteral("売上額")}
                          << QStringList{QStringLiteral("𠮷野家"), QStringLiteral("1")}
                          << QStringLiteral("2行目の「得意先」にCSVファイルに書き出せない文字「𠮷」があります。");
    QTest::newRow("title") << QStringList{QStringLiteral("得意先"), QStringLiteral("売上額☺")}
                           << QStringList{QStringLiteral("a"), QStringLiteral("1")}
                           << QStringLiteral("見出しの「売上額☺」にCSVファイルに書き出せない文字「☺」があります。");
}

void tst_CsvWriter::badCharacterIsNamed()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, row);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The good row comes first, so the table could be partly written before the bad character
    // turns up.
    const CsvTable table{titles, {{QStringLiteral("ok"), QStringLiteral("2")}, row}};
    QCOMPARE(WriteCsvFile(path, table), message);
    // The older file is left as it was.
    QVERIFY(old.open(QIODevice::ReadOnly));
    // Holds even though part of the table was writable: a refused table must not have truncated or
    // replaced the target.
    QCOMPARE(old.readAll(), QByteArray("old"));
}

void tst_CsvWriter::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("missing folder") << QStringLiteral("none/a.csv");
    QTest::newRow("a folder of that name") << QStringLiteral("taken.csv");
    QTest::newRow("read-only folder") << QStringLiteral("locked/a.csv");
}

// The system's reason follows the program's line; nothing is left in the folder.
void tst_CsvWriter::failedWriteLeavesNoFile()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    // Both folders are made for each row, whichever target it uses, so the listing at the end is
    // the same for the three.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.csv")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QString locked = dir.filePath(QStringLiteral("locked"));
    // The owner keeps read and enter rights but loses write, so a file cannot be created inside.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Gives the write right back on every way out, including a failed check or a skip. It is
    // declared after the temporary folder and so runs before that is removed.
    const auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // Permission bits do not stop root, so the write would succeed and the row would prove
    // nothing.
    if (target.startsWith(u"locked") && QFileInfo(locked).isWritable())
        QSKIP("the folder stays writable for this user (root)");

    const QString path = dir.filePath(target);
    const CsvTable table{{QStringLiteral("得意先")}, {{QStringLiteral("a")}}};
    const QString said = WriteCsvFile(path, table);
    const QString first = QStringLiteral("ファイル「%1」に書き込めませんでした。\n").arg(QDir::toNativeSeparators(path));
    QVERIFY2(said.startsWith(first), qPrintable(said));
    // Something must follow the fixed first line, or the user would not learn why writing failed.
    QVERIFY(said.size() > first.size());
    QVERIFY(!QFileInfo(path).isFile());
    // Hidden entries are listed too, so a temporary file with a leading dot would be noticed. The
    // folder none must not appear either: a folder that does not exist is not created.
    const QStringList left = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    QCOMPARE(left, (QStringList{QStringLiteral("locked"), QStringLiteral("taken.csv")}));
    QVERIFY(QDir(locked).isEmpty());
    QVERIFY(QDir(dir.filePath(QStringLiteral("taken.csv"))).isEmpty());
}

void tst_CsvWriter::extension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("other") << QStringLiteral("/tmp/a/売上.txt") << QStringLiteral("/tmp/a/売上.csv");
    QTest::newRow("none") << QStringLiteral("/tmp/a/売上") << QStringLiteral("/tmp/a/売上.csv");
    // An upper-case extension is replaced as well, so the path returned can differ from the one
    // chosen by letter case alone.
    QTest::newRow("csv") << QStringLiteral("/tmp/a/売上.CSV") << QStringLiteral("/tmp/a/売上.csv");
    // The last suffix alone is exchanged: x.y.z becomes x.y.csv, and the dot in the folder name is
    // left alone.
    QTest::newRow("two dots") << QStringLiteral("/tmp/a.b/x.y.z") << QStringLiteral("/tmp/a.b/x.y.csv");
}

void tst_CsvWriter::extension()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(WithCsvExtension(path), expected);
}

namespace {
// Line `i` of the built rows: quotes, commas, a line break and Japanese text, about 100 characters.
QStringList builtLine(int i)
{
    // The fourth field, index 3, is the one into which builtRows puts a bad character. The last
    // field is null, so an empty one is covered in each line.
    return {QString::number(i), QStringLiteral("さくら\"亭\"、本店"), QStringLiteral("a,b\r\nc"),
            QStringLiteral("ﾃｲｸｱｳﾄ用 特製まかない丼 %1").arg(i).repeated(3), QString()};
}
} // namespace

void tst_CsvWriter::builtRows_data()
{
    // Line numbers here count from 0, so a badLine of 6 has six good lines before it.
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("badLine"); // -1: none
    QTest::addColumn<QString>("bad");  // put in the middle of the bad line's fourth field
    QTest::addColumn<QString>("message");
    QTest::newRow("one line") << 1 << -1 << QString() << QString();
    QTest::newRow("lines written in several pieces") << 6000 << -1 << QString() << QString();
    QTest::newRow("bad first line") << 10 << 0 << QStringLiteral("𠮷") << QStringLiteral("「𠮷」はシフトJISで書けない文字です。");
    // Two bad characters stand side by side, and the message has to name the first.
    QTest::newRow("bad line within a piece") << 10 << 6 << QStringLiteral("☺𠮷")
                                           << QStringLiteral("「☺」はシフトJISで書けない文字です。");
    QTest::newRow("bad line after a piece written") << 6000 << 4321 << QStringLiteral("𠮷")
                                                    << QStringLiteral("「𠮷」はシフトJISで書けない文字です。");
}

void tst_CsvWriter::builtRows()
{
    // Lines built field by field and written many at a time give the bytes writeRow gives line by
    // line; a line that cannot be written raises as writeRow does, its earlier lines counted.
    QFETCH(int, lines);
    QFETCH(int, badLine);
    QFETCH(QString, bad);
    QFETCH(QString, message);
    QByteArray expected;
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    CsvWriter writer(device);
    int written = 0;
    // Called once for each line written, so it counts lines that reached the device and not lines
    // merely built.
    const auto eachRow = [&written] { ++written; };
    QString raised;
    try {
        for (int i = 0; i < lines; ++i) {
            QStringList fields = builtLine(i);
            if (i == badLine)
                fields[3].insert(fields[3].size() / 2, bad);
            else
                expected += CsvLine(fields);
            for (const QString &f : std::as_const(fields))
                writer.addField(f);
            // endRow says when enough lines are built to be worth writing; until then they wait
            // inside the writer.
            if (writer.endRow())
                writer.writeBuiltRows(eachRow);
        }
        // Writes the lines still waiting. Without this call the end of the table would be lost,
        // and a short one might not be written at all.
        writer.writeBuiltRows(eachRow);
    } catch (const CsvEncodeError &e) {
        raised = e.text();
    }
    QCOMPARE(raised, message);
    if (badLine < 0) {
        QCOMPARE(written, lines);
        QCOMPARE(writer.rows(), qint64(lines));
        QCOMPARE(device.data(), expected);
    } else {
        // Lines built before the bad one in the same piece are still written and counted, so both
        // counts equal its index: 4321 for the long case.
        QCOMPARE(written, badLine);
        QCOMPARE(writer.rows(), qint64(badLine));
        // A prefix is enough, since expected may run past the bad line if the exception comes at
        // writing and not while the line is built.
        QVERIFY(expected.startsWith(device.data()));
    }
}

QTEST_GUILESS_MAIN(tst_CsvWriter)
#include "tst_csvwriter.moc"
