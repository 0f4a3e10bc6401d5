#include "analysis/ui/Registrations.h"

#include "widgets/ui/WindowRegistry.h"

void RegisterAnalysisWindows(WindowRegistry &registry)
{
    (void)registry;
}
