/*
 * Checks IniFile in memory and on disk: parsing, typed reads with defaults, writing back in the
 * old order, and recognising the encoding of a file. The tests in memory go through parse() or
 * writeString() and need no file; the others work in a QTemporaryDir that is removed with its
 * content when the slot ends. fileEncodings() also follows the failing path, where load() returns
 * false, loadError() holds the reason and save() refuses to write.
 */
#include "common/Cp932.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_IniFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesIgnoreCase();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void keepsUnknownKeysAndOrder();
    void saveAndLoad();
    void readsCp932File();
    void fileEncodings_data();
    void fileEncodings();
};

void tst_IniFile::namesIgnoreCase()
{
    IniFile ini;
    ini.parse(QStringLiteral("[Session Info]\nLocalDatabase=/data/shop\n"));
    QCOMPARE(ini.readString(QStringLiteral("session info"), QStringLiteral("LOCALDATABASE")), QStringLiteral("/data/shop"));
    // Writing under another spelling must find the existing section and key. The checks below want
    // one section and one key, both in their first spelling, with the new value.
    ini.writeString(QStringLiteral("SESSION INFO"), QStringLiteral("localdatabase"), QStringLiteral("/x"));
    QCOMPARE(ini.sections(), QStringList{QStringLiteral("Session Info")});
    QCOMPARE(ini.keys(QStringLiteral("Session Info")), QStringList{QStringLiteral("LocalDatabase")});
    QCOMPARE(ini.readString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase")), QStringLiteral("/x"));
}

void tst_IniFile::readInteger_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    // Range 1..65535, default 5432: a port.
    QTest::newRow("plain") << "5433" << 5433;
    QTest::newRow("blanks") << " 80 " << 80;
    // A value outside the range is replaced by the default, not moved to the nearest limit: 70000
    // gives 5432, not 65535.
    QTest::newRow("out of range") << "70000" << 5432;
    QTest::newRow("zero below range") << "0" << 5432;
    QTest::newRow("negative") << "-1" << 5432;
    QTest::newRow("text") << "abc" << 5432;
    QTest::newRow("decimal") << "80.5" << 5432;
    QTest::newRow("empty") << "" << 5432;
    QTest::newRow("huge") << "99999999999999999999" << 5432;
}

void tst_IniFile::readInteger()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    IniFile ini;
    ini.writeString(QStringLiteral("S"), QStringLiteral("Port"), value);
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("Port"), 5432, 1, 65535), expected);
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("Missing"), 7), 7);
}

void tst_IniFile::readBool_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("other integer") << "-3" << false << true;
    // Only a whole number decides the flag, and any but 0 means true. Words are no number and
    // leave the default, even a word that seems to say yes.
    QTest::newRow("text keeps default true") << "True" << true << true;
    QTest::newRow("text keeps default false") << "yes" << false << false;
}

void tst_IniFile::readBool()
{
    QFETCH(QString, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    IniFile ini;
    ini.writeString(QStringLiteral("Option"), QStringLiteral("Flag"), value);
    QCOMPARE(ini.readBool(QStringLiteral("Option"), QStringLiteral("Flag"), defaultValue), expected);
    ini.writeBool(QStringLiteral("Option"), QStringLiteral("Flag"), true);
    QCOMPARE(ini.readString(QStringLiteral("Option"), QStringLiteral("Flag")), QStringLiteral("1"));
}

void tst_IniFile::keepsUnknownKeysAndOrder()
{
    IniFile ini;
    ini.parse(QStringLiteral("; comment\n[B]\nz=1\na=2\n[A]\nkey=値\n"));
    // The section is found as [B], and the key goes after its last one, a=2; a section not yet
    // there goes to the end. toText() puts an empty line after each section, though the parsed
    // text had none.
    ini.writeString(QStringLiteral("b"), QStringLiteral("m"), QStringLiteral("3"));
    ini.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(ini.toText(), QStringLiteral("; comment\n[B]\nz=1\na=2\nm=3\n\n[A]\nkey=値\n\n[New]\nk=v\n\n"));
}

void tst_IniFile::saveAndLoad()
{
    QTemporaryDir dir;
    // The folder sub does not exist yet, so save() has to create it.
    const QString file = dir.filePath(QStringLiteral("sub/Mensalto.ini"));
    IniFile ini(file);
    ini.writeString(QStringLiteral("Local Database"), QStringLiteral("Folder1"), QStringLiteral("/店/データ"));
    ini.writeInteger(QStringLiteral("Option"), QStringLiteral("MaxBackupCount"), 16);
    QVERIFY(ini.save());
    // The constructor reads the file by itself, and reading does not mark the object as modified.
    IniFile again(file);
    QCOMPARE(again.readString(QStringLiteral("local database"), QStringLiteral("folder1")), QStringLiteral("/店/データ"));
    QCOMPARE(again.readInteger(QStringLiteral("Option"), QStringLiteral("MaxBackupCount"), 0), 16);
    QVERIFY(!again.isModified());
}

void tst_IniFile::readsCp932File()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(EncodeCp932(u"[Session Info]\r\nLocalDatabase=C:\\売上データ\r\n"));
    // Closing writes out the buffered bytes before IniFile opens the file.
    f.close();
    IniFile ini(file);
    QCOMPARE(ini.readString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase")), QStringLiteral("C:\\売上データ"));
}

void tst_IniFile::fileEncodings_data()
{
    const QString text = QStringLiteral("[Session Info]\r\nLocalDatabase=/data/店舗1\r\n");
    // Builds the UTF-16 bytes by hand, so that neither the byte order of the machine nor an
    // automatic mark gets in. For 店, U+5E97, little endian gives 97 5E and big endian 5E 97.
    auto utf16 = [&](bool le, bool bom) {
        QByteArray b = bom ? (le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2)) : QByteArray();
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xff), hi = char(c.unicode() >> 8);
            b.append(le ? lo : hi).append(le ? hi : lo);
        }
        return b;
    };
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("folder");  // a folder stands at the file's place
    QTest::addColumn<QString>("folderRead"); // the database the file names; empty when it cannot be read
    QTest::newRow("UTF-8") << text.toUtf8() << false << "/data/店舗1";
    QTest::newRow("UTF-16 LE with mark") << utf16(true, true) << false << "/data/店舗1";
    QTest::newRow("UTF-16 BE with mark") << utf16(false, true) << false << "/data/店舗1";
    QTest::newRow("UTF-16 LE without mark") << utf16(true, false) << false << "/data/店舗1";
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QTest::newRow("binary") << QByteArray("\x00\x00\x01\x02\x00\x7f", 6) << false << "";
    QTest::newRow("folder at its place") << QByteArray() << true << "";
}

void tst_IniFile::fileEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QFETCH(QString, folderRead);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Mensalto.ini"));
    // A folder under the file's name exists but cannot be opened as a file, so load() has to fail
    // without any bytes to judge.
    if (folder) {
        QVERIFY(QDir().mkdir(name));
    } else {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    IniFile ini;
    ini.setFileName(name);
    const bool loaded = ini.load();
    // An empty folderRead marks the rows that must fail; the value read after that is the empty
    // default.
    QCOMPARE(loaded, !folderRead.isEmpty());
    QCOMPARE(ini.readString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase")), folderRead);
    if (loaded) {
        QVERIFY(ini.loadError().isEmpty());
        return;
    }
    // The user hears which file and why, and the file is left as it was.
    const QString text = SettingsUnreadableText(ini);
    QVERIFY2(text.contains(QDir::toNativeSeparators(name)) && text.contains(ini.loadError()) && !ini.loadError().isEmpty(),
             qPrintable(text));
    // This change is only in memory. Writing it would replace a file whose content was not
    // understood, so save() must return false and the bytes must stay.
    ini.writeString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase"), QStringLiteral("/other"));
    QVERIFY(!ini.save());
    if (!folder) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
