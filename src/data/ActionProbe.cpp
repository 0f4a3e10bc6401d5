/*
 * Gates user actions on the busy flag, touching the database only when that flag is clear.
 */
#include "data/ActionProbe.h"

#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/WorkInProgress.h"
#include "data/DataModule.h"

bool RefusedWhileBusy(Tdm &dm)
{
    if (!dm.flags.DatabaseOpening)
        return false;
    const Db *db = dm.db();
    // A null db does not silence the warning; during work, only a connection being replaced does.
    if (WorkInProgress::any() && !(db && db->beingReplaced()))
        ShowWarning(QString::fromUtf16(DoneNothingWhileRead));
    return true;
}

bool ProbeBeforeAction(Tdm &dm)
{
    if (RefusedWhileBusy(dm))
        return false;
    dm.checkSessionAlive();
    return true;
}
