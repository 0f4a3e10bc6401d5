#include "sales/ui/Registrations.h"

#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterSalesWindows(WindowRegistry &registry)
{
    (void)registry;
}
