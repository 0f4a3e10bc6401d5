#pragma once

#include "app/MainActions.h"
#include "app/ui/Registrations.h"
#include "widgets/ui/WindowRegistry.h"

#include <QStringList>

// The menu entries that open a child window of the program: the first entry of each window class.
inline QStringList ChildWindowActions()
{
    WindowRegistry registry;
    RegisterAllWindows(registry);
    QStringList kinds;
    QStringList actions;
    for (const MainActionDef &def : MainActionDefs())
        if (!def.window.isEmpty() && registry.isChild(def.window) && !kinds.contains(def.window)) {
            kinds << def.window;
            actions << def.name;
        }
    return actions;
}
