#include "stock/ui/Registrations.h"

#include "widgets/ui/WindowRegistry.h"

void RegisterStockWindows(WindowRegistry &registry)
{
    (void)registry;
}
