// Every test program runs under a home folder of its own, taken before main(): the program's
// settings, data and backup folders and the XDG folders of its child processes all lie in it, never
// in the user's home.
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class tst_PrivateHome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folders_data();
    void folders();
};

void tst_PrivateHome::folders_data()
{
    QTest::addColumn<QString>("folder");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QTest::newRow("program data") << data;
    QTest::newRow("settings") << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QTest::newRow("documents") << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        QTest::newRow(name) << QString::fromLocal8Bit(qgetenv(name));
}

void tst_PrivateHome::folders()
{
    QFETCH(QString, folder);
    const QString home = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
    const passwd *user = ::getpwuid(::getuid());
    QVERIFY(user);
    const QString userHome = QDir::cleanPath(QString::fromLocal8Bit(user->pw_dir));
    QVERIFY2(home != userHome, qPrintable(home));
    QVERIFY2(home.startsWith(QDir::cleanPath(QDir::tempPath()) + u'/'), qPrintable(home));
    QVERIFY2(QDir::cleanPath(folder).startsWith(home + u'/'), qPrintable(folder));
}

QTEST_GUILESS_MAIN(tst_PrivateHome)
#include "tst_privatehome.moc"
