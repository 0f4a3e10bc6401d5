#include "purchasing/ui/Registrations.h"

#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterPurchasingWindows(WindowRegistry &registry)
{
    (void)registry;
}
