#pragma once

#include <QByteArray>
#include <QProcess>

// Waiting on a child process by its output and its state, never by the clock: however slow the
// machine, the child is waited for; one that hangs is ended by the test's own time limit.

// The child's next line of standard output, without blanks at either end. When the child ends
// (or cannot start) before it writes a line, what it left on its standard output and standard
// error, or why it could not start, so that the comparison shows the reason.
QByteArray ReadChildLine(QProcess &child);
// Waits until the child has ended (for example after kill()). False when it never started.
bool WaitForChildEnd(QProcess &child);
