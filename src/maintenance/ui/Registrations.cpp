#include "maintenance/ui/Registrations.h"

#include "widgets/ui/WindowRegistry.h"

void RegisterMaintenanceWindows(WindowRegistry &registry)
{
    (void)registry;
}
