#pragma once

#include "common/Errors.h"

#include <QString>

#include <exception>
#include <stdexcept>

// The kinds of database failure that users meet, each with its own message (ReportDbError).
enum class DbErrorKind {
    Other,              // shown with the engine's own message
    ChangedByOther,     // the row was changed or deleted by another seat
    Duplicate,          // a key already exists
    RelatedBusy,        // another seat holds data this work needs (database locked, lock timeout)
    RowLocked,          // another seat holds the row or page being edited
    NoData,             // the folder, file, database or table is not there
    AccessDenied,       // the database refused this user (login failed, file held exclusively)
    ServerUnreachable,  // the server is down, unreachable or the connection was lost
    TooManyConnections, // a limit on sessions was met: the server's, a role's or a database's
    NoRights,           // the user may not do this (read-only file or folder, missing privilege)
    SqlParse,           // a statement could not be parsed
    NotOurs,            // the file or database is not one of this program's databases
    IoError,            // an operating-system input/output error, with its code
    CannotEncode,       // a text holds a character that code page 932 cannot encode
    TooLong,            // a text is longer than its column
    OutOfRange,         // a number that its column cannot hold (beyond the type's range, not finite)
};

class DbError : public std::exception {
public:
    DbError(DbErrorKind kind, QString message, QString nativeCode = {}, int ioCode = 0);

    DbErrorKind kind() const { return m_kind; }
    // The engine's or operating system's message.
    const QString &message() const { return m_message; }
    // SQLite's extended result code or PostgreSQL's SQLSTATE, as text.
    const QString &nativeCode() const { return m_nativeCode; }
    // The operating-system error number of an IoError.
    int ioCode() const { return m_ioCode; }
    // Set when a server asked for a password that was not given.
    bool passwordRequired() const { return m_passwordRequired; }
    void setPasswordRequired(bool v) { m_passwordRequired = v; }
    // The text users read in place of the kind's general one (a damaged file named, say).
    const QString &userText() const { return m_userText; }
    void setUserText(const QString &text) { m_userText = text; }
    // The disk or file system is full (SQLite's SQLITE_FULL, the system's ENOSPC, PostgreSQL's
    // disk_full).
    bool diskFull() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    DbErrorKind m_kind;
    QString m_message;
    QString m_nativeCode;
    int m_ioCode;
    bool m_passwordRequired = false;
    QString m_userText;
    QByteArray m_what;
};

// A sum beyond the 64 bits that money and counts are held in, as SQLite's SUM fails ("integer
// overflow", kind OutOfRange): raised by the program's own sums and by reads of PostgreSQL's NUMERIC
// sums, so that either engine says the same.
DbError SumOutOfRange();

// Maps a SQLite extended result code (with its message) to the kind users see.
DbErrorKind ClassifySqliteError(int extendedCode, const QString &message);
// Maps a PostgreSQL SQLSTATE (with its message) to the kind users see.
DbErrorKind ClassifyPostgresError(const QString &sqlState, const QString &message);

// What is said when the server has as many sessions as it takes (max_connections, less the slots it
// keeps for its superusers) and refuses another.
inline constexpr char16_t ServerFullText[] =
    u"データベースサーバに同時に接続できる数の上限（max_connections）に達しているため、接続できませんでした。\n"
    u"他の席でプログラムを終了して接続を空けてから、もう一度実行してください。"
    u"足りないときは、サーバの管理者に max_connections を増やすよう依頼してください。";

// The message text for an error of the given kind, or an empty text when the engine's own message
// is shown (kind Other) or nothing is shown. A missing privilege names, on a line of its own, the
// table (or a table's numbering sequence) the server refused, where its message names one.
QString DbErrorText(const DbError &e);

// Shows the one message for any exception, through ShowMessage (warning, OK). Never raises.
// A lost or full server is remembered by the connection that met it (Db::serverLost) and by the
// data module (Tdm::serverLost), not here.
void ReportDbError(const std::exception &e);
// The same for a failure caught with catch (...): shows the current exception.
void ReportCurrentException();

// After the session probe has said that the server is lost, the work of the same action that goes
// on regardless fails for the same reason: that is not said again. Holds until the event loop the
// action runs in runs again (a box the action opens meanwhile does not end it) or the next probe
// (QuietLostServerReports(false)).
void QuietLostServerReports(bool quiet);
// Whether this action has been told already that the server is away (QuietLostServerReports).
bool LostServerReportsQuiet();
