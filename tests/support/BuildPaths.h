#pragma once

#include <QString>

// Where this build keeps the checkout and the helper programs that tests start and kill. Only
// BuildPaths.cpp is compiled with these folders: no other object of the tests carries the place of
// the checkout, so the compiler cache serves them to a checkout in another folder too.
QString SourceFolder();
QString DbChildProgram();
QString RebuildChildProgram();
QString ClosingChildProgram();
QString ClearChildProgram();
QString CopyChildProgram();
QString ImportChildProgram();
