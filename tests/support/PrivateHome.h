#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

// Puts the program's settings file, sample folder and backups (in QStandardPaths' test mode, under
// the home folder) into a home folder of this test program's own: never the user's, and not shared
// with the other test programs that run at the same time. The folders of the XDG variables go there
// too, so that child processes started by the test, which are not in test mode, stay in it as well.
// Every test program and benchmark calls this before its main() (PrivateTestHome.cpp); calling it
// again keeps the same home.
inline void UsePrivateTestHome()
{
    static QTemporaryDir home;
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_STATE_HOME", path + "/.local/state");
    QStandardPaths::setTestModeEnabled(true);
}
