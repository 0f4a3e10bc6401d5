#pragma once

// Program-wide flags of the user-interface thread.

// Set while the open-database sequence or another long operation runs; handlers return at once
// while it is set. Set and cleared through BusyGuard only.
extern bool DatabaseOpening;
// Set when the database server was lost or its connection limit reached.
extern bool ServerLost;
// Set by the cancel button of the progress dialog; polled and cleared by long work.
extern bool ProgressAborted;
// Toggled by Ctrl+Alt+click on the main status bar: long work shows its elapsed seconds.
extern bool ShowElapsedTime;

// Holds DatabaseOpening for one operation: acquired() is false when another operation holds it.
// The flag is cleared when the guard that set it goes, on every path.
class BusyGuard {
public:
    BusyGuard() : m_owner(!DatabaseOpening) { DatabaseOpening = true; }
    ~BusyGuard()
    {
        if (m_owner)
            DatabaseOpening = false;
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
    bool acquired() const { return m_owner; }

private:
    bool m_owner;
};
