#pragma once

// A seat of the program on a server set up as the README says (StoreCluster), as the window tests
// start it: its settings file naming the server, and the main window over a data module of its own.

#include "StoreCluster.h"

#include "app/ui/MainWindow.h"
#include "app/ui/Registrations.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "data/DataModule.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <memory>

// The program's main window over a data module of its own, every window registered.
struct MainSeat {
    MainSeat()
    {
        RegisterAllWindows(registry);
        main = std::make_unique<TfmMain>(services, registry);
    }
    Tdm dm;
    Services services{dm};
    WindowRegistry registry;
    std::unique_ptr<TfmMain> main;
};

// Writes the seat's settings file: the store's server, remote sessions allowed, and the user and
// the database where they are given. False when the file could not be written.
inline bool WriteSeatIni(const StoreCluster &store, const QString &user, const QString &database)
{
    IniFile ini(GetIniFileName());
    const QString section = QStringLiteral("Session Info");
    ini.writeBool(QStringLiteral("Option"), QStringLiteral("UserRemotePoss"), true);
    ini.writeInteger(section, QStringLiteral("SessionType"), 1);
    ini.writeString(section, QStringLiteral("Remote Address"), QStringLiteral("127.0.0.1"));
    ini.writeInteger(section, QStringLiteral("Remote Port"), store.port());
    ini.writeInteger(section, QStringLiteral("Remote Timeout"), 60);
    if (!user.isEmpty())
        ini.writeString(section, QStringLiteral("Remote User"), user);
    if (!database.isEmpty())
        ini.writeString(section, QStringLiteral("RemoteDatabase"), database);
    return ini.save();
}
