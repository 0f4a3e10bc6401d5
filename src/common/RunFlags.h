#pragma once

// The flags of one program run, owned by the data module (Tdm::flags) and reached through it by
// the windows; nothing of the program keeps them anywhere else.
struct RunFlags {
    // Set while the open-database sequence or another long operation runs; handlers return at once
    // while it is set. Set and cleared through BusyGuard only.
    bool DatabaseOpening = false;
    // Set when the database server was lost or its connection limit reached (the connection that
    // met the failure also remembers it: Db::serverLost()).
    bool ServerLost = false;
    // Set by the cancel button of the progress dialog; polled and cleared by long work.
    bool ProgressAborted = false;
    // Toggled by Ctrl+Alt+click on the main status bar: long work shows its elapsed seconds.
    bool ShowElapsedTime = false;
};

// Holds DatabaseOpening for one operation: acquired() is false when another operation holds it.
// The flag is cleared when the guard that set it goes, on every path.
class BusyGuard {
public:
    explicit BusyGuard(RunFlags &flags) : m_flags(flags), m_owner(!flags.DatabaseOpening) { flags.DatabaseOpening = true; }
    ~BusyGuard()
    {
        if (m_owner)
            m_flags.DatabaseOpening = false;
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
    bool acquired() const { return m_owner; }

private:
    RunFlags &m_flags;
    bool m_owner;
};
