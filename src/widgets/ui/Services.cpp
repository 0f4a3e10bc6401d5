/*
 * Takes the settings and run flags out of the data module.
 */
#include "widgets/ui/Services.h"

#include "data/DataModule.h"

Services::Services(Tdm &dm) : dm(dm), settings(dm.ini()), flags(dm.flags)
{
}
