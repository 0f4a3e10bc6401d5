#include "data/ActionProbe.h"

#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/WorkInProgress.h"
#include "data/DataModule.h"

bool RefusedWhileBusy(const RunFlags &flags)
{
    if (!flags.DatabaseOpening)
        return false;
    if (WorkInProgress::any())
        ShowWarning(QString::fromUtf16(DoneNothingWhileRead));
    return true;
}

bool ProbeBeforeAction(Tdm &dm)
{
    if (RefusedWhileBusy(dm.flags))
        return false;
    dm.checkSessionAlive();
    return true;
}
