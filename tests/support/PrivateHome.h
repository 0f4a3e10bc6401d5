#pragma once

#include <QStandardPaths>
#include <QTemporaryDir>

// Puts the program's settings file and sample folder (in QStandardPaths' test mode, under the home
// folder) into a home folder of this test program's own: never the user's, and not shared with
// the other test programs that run at the same time.
inline void UsePrivateTestHome()
{
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
}
