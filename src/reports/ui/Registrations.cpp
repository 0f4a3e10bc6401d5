#include "reports/ui/Registrations.h"

#include "widgets/ui/WindowRegistry.h"

void RegisterReportsWindows(WindowRegistry &registry)
{
    (void)registry;
}
