// Linked into every test program: a statement run on a connection while that connection's progress
// handler runs (a window event let through from inside the connection's own statement), or while its
// session is being replaced (a window event let through by the wait for the server), is refused by
// the data layer, and in a test it ends the program with a fatal failure, whatever catches the
// refusal. A test that shows the refusal installs a hook of its own for its while.
#include "data/Db.h"

#include <QtGlobal>

namespace {

void failTheTest(const QString &what)
{
    qFatal("A statement was run on a connection inside its own statement (its progress handler runs) or while its session "
           "was being replaced: %s",
           qPrintable(what));
}

[[maybe_unused]] const bool installed = (Db::setRefusedStatementHook(failTheTest), true);

} // namespace
