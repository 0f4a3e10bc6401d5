/*
 * Turns a child's output or its end into values a test can compare; ReadChildLine() calls
 * WaitForChildEnd() before it collects the leftovers, so they are complete.
 */
#include "ChildProcess.h"

namespace {
QByteArray whatWasLeft(QProcess &child)
{
    if (child.error() == QProcess::FailedToStart)
        return "cannot start: " + child.errorString().toUtf8();
    return (child.readAllStandardOutput() + child.readAllStandardError()).trimmed();
}
} // namespace

QByteArray ReadChildLine(QProcess &child)
{
    while (!child.canReadLine()) {
        // Also waits for the start; false once the child has ended and nothing more comes.
        if (!child.waitForReadyRead(-1)) {
            // The last line can arrive together with the child's end.
            if (child.canReadLine())
                break;
            WaitForChildEnd(child);
            return whatWasLeft(child);
        }
    }
    return child.readLine().trimmed();
}

bool WaitForChildEnd(QProcess &child)
{
    if (child.state() != QProcess::NotRunning)
        child.waitForFinished(-1);
    // A killed child reports Crashed, which still counts as ended.
    return child.state() == QProcess::NotRunning && child.error() != QProcess::FailedToStart;
}
