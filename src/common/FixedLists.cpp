/*
 * Gives the adjustment reasons as a list and the program's version for two version items.
 */
#include "common/FixedLists.h"

#ifndef MENSALTO_VERSION
// Used when the build defines no version, so the file still compiles.
#define MENSALTO_VERSION "0.0.0"
#endif

QStringList FillAdjustReasons()
{
    return FixedList(AdjustReasonNames);
}

QString GetVersionInfoItem(int index)
{
    if (index == VersionInfoFileVersion || index == VersionInfoProductVersion)
        return QStringLiteral(MENSALTO_VERSION);
    return QString();
}
