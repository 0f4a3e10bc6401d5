/*
 * Turns the path macros handed to this file's compilation into QString functions; QStringLiteral
 * pastes its argument, so each macro must expand to a string literal.
 */
#include "BuildPaths.h"

QString SourceFolder() { return QStringLiteral(MT_SOURCE_DIR); }
QString DbChildProgram() { return QStringLiteral(MT_DBCHILD); }
QString RebuildChildProgram() { return QStringLiteral(MT_REBUILDCHILD); }
QString ClosingChildProgram() { return QStringLiteral(MT_CLOSINGCHILD); }
QString ClearChildProgram() { return QStringLiteral(MT_CLEARCHILD); }
QString CopyChildProgram() { return QStringLiteral(MT_COPYCHILD); }
QString ImportChildProgram() { return QStringLiteral(MT_IMPORTCHILD); }
