/*
 * Defines the program-wide flags, all clear at start, so the first BusyGuard acquires.
 */
#include "common/AppFlags.h"

bool DatabaseOpening = false;
bool ServerLost = false;
bool ProgressAborted = false;
bool ShowElapsedTime = false;
