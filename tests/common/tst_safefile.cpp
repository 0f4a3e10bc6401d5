// Files written whole or not at all: on a full disk, or one that fills up while the file is
// written, the settings file, a CSV file and plain bytes are refused with the reason said, the old
// file stays as it was and nothing is left beside it; once space is freed the same write goes
// through.
#include "FullDisk.h"

#include "common/CsvWriter.h"
#include "common/IniFile.h"
#include "common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Kind { Bytes, Settings, Csv };

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

bool putBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Writes `rows` lines of the kind to path the program's way; the message for the user, empty when
// written.
QString writeAs(Kind kind, const QString &path, int rows)
{
    switch (kind) {
    case Kind::Bytes: {
        QByteArray bytes;
        for (int i = 0; i < rows; ++i)
            bytes += "row " + QByteArray::number(i) + " of the new file\n";
        return WriteFileWhole(path, bytes);
    }
    case Kind::Settings: {
        IniFile ini(path);
        if (!ini.loadError().isEmpty())
            return QStringLiteral("(unreadable)");
        for (int i = 0; i < rows; ++i)
            ini.writeString(QStringLiteral("Section"), QStringLiteral("Key%1").arg(i), QStringLiteral("新しい値 %1").arg(i));
        if (ini.save())
            return QString();
        return ini.saveError().isEmpty() ? QStringLiteral("(declined)") : SettingsNotSavedText(ini);
    }
    case Kind::Csv:
        return WriteCsvFileWith(path, [rows](CsvWriter &writer) {
            for (int i = 0; i < rows; ++i)
                writer.writeRow({QString::number(i), QStringLiteral("新しい行")});
            return true;
        });
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class tst_SafeFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullDisk_data();
    void fullDisk();
    void missingFolder_data();
    void missingFolder();
};

void tst_SafeFile::fullDisk_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("spaceLeft"); // bytes still free when the write begins
    // A few rows stay in the file's buffer until the end; many go out while being written.
    QTest::newRow("bytes, a few") << Kind::Bytes << 10 << 0;
    QTest::newRow("bytes, many") << Kind::Bytes << 2000 << 0;
    QTest::newRow("settings, a few") << Kind::Settings << 10 << 0;
    QTest::newRow("settings, many") << Kind::Settings << 2000 << 0;
    QTest::newRow("csv, a few") << Kind::Csv << 10 << 0;
    QTest::newRow("csv, many") << Kind::Csv << 2000 << 0;
    // Room for part of the file: the disk takes some bytes and refuses the rest.
    QTest::newRow("bytes, fills up partway") << Kind::Bytes << 2000 << 8192;
    QTest::newRow("settings, fills up partway") << Kind::Settings << 2000 << 8192;
    QTest::newRow("csv, fills up partway") << Kind::Csv << 2000 << 8192;
}

void tst_SafeFile::fullDisk()
{
    QFETCH(Kind, kind);
    QFETCH(int, rows);
    QFETCH(int, spaceLeft);
    FullDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no small file system to fill: ") + disk.why()));
    const QString path = disk.filePath(kind == Kind::Settings ? QStringLiteral("Mensalto.ini") : QStringLiteral("out.csv"));
    const QByteArray old = kind == Kind::Settings ? QByteArray("[Section]\r\nKey0=古い値\r\n") : QByteArray("\"0\",\"old\"\r\n");
    QVERIFY(putBytes(path, old));
    const QString room = disk.filePath(QStringLiteral("room"));
    QVERIFY(putBytes(room, QByteArray(spaceLeft, 'r')));
    QVERIFY(disk.fill());
    QVERIFY(QFile::remove(room));

    const QString error = writeAs(kind, path, rows);
    QVERIFY2(error.startsWith(QStringLiteral("ファイル「%1」に書き込めませんでした。\nディスクの空き容量が足りません。").arg(path)),
             qPrintable(error));
    if (kind == Kind::Settings)
        QVERIFY2(error.endsWith(QStringLiteral("前の設定ファイルはそのまま残っています。")), qPrintable(error));
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // the old file and the filler

    disk.free();
    QCOMPARE(writeAs(kind, path, rows), QString());
    QVERIFY(fileBytes(path) != old);
    QVERIFY(fileBytes(path).size() > 0);
}

void tst_SafeFile::missingFolder_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("bytes") << Kind::Bytes;
    QTest::newRow("csv") << Kind::Csv;
}

// No file can be made where its folder is missing: said as such, and nothing is made.
void tst_SafeFile::missingFolder()
{
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone/out.csv"));
    QCOMPARE(writeAs(kind, path, 3), QStringLiteral("ファイル「%1」に書き込めませんでした。\nフォルダがありません。").arg(path));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(tst_SafeFile)
#include "tst_safefile.moc"
