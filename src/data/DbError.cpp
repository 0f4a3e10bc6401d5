/*
 * Sorts database failures into kinds and turns them into the text a user reads. SQLite result
 * codes and PostgreSQL states go through one classifier each and come out as the same set of
 * kinds, so the text is chosen without asking which engine failed. The native code and the message
 * stay with the error, because the kind alone does not tell a full disk, a refused table or an
 * overflowed sum apart. Reporting ends in a message box, except for a silent abort, and for a lost
 * server while a shared quiet flag is set. That flag is cleared by a timer once the event loop
 * that was running when it was set runs again.
 */
#include "data/DbError.h"

#include "common/Messages.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <new>

DbError::DbError(DbErrorKind kind, QString message, QString nativeCode, int ioCode)
    : m_kind(kind), m_message(std::move(message)), m_nativeCode(std::move(nativeCode)), m_ioCode(ioCode)
{
    // Encoded from the member, since the parameter has already been moved from.
    m_what = m_message.toUtf8();
}

bool DbError::diskFull() const
{
    // Three sources, one answer: an errno from file work, SQLite's result code and PostgreSQL's
    // state 53100. Native codes are held as text, so SQLITE_FULL (13) is compared as "13".
    return m_ioCode == ENOSPC || m_nativeCode == QString::number(SQLITE_FULL) || m_nativeCode == u"53100";
}

namespace {
// The same words SQLite's own sum() fails with. The classifier and the user text both recognise an
// overflow by comparing with this string, so it must stay exactly as the engine writes it.
const QString SumOverflowMessage = QStringLiteral("integer overflow");
} // namespace

DbError SumOutOfRange()
{
    // Carries the shared message, so an overflow raised by the program reads the same to the user
    // as one raised by SQLite.
    return DbError(DbErrorKind::OutOfRange, SumOverflowMessage);
}

DbErrorKind ClassifySqliteError(int code, const QString &message)
{
    // Extended codes are looked at whole first, because the mask below would lose the difference:
    // a unique violation is 2067 and a NOT NULL violation 1299, yet both become 19
    // (SQLITE_CONSTRAINT) under 0xff. Only the first kind may be told as a duplicate.
    switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return DbErrorKind::Duplicate;
    case SQLITE_CANTOPEN_ISDIR:
    case SQLITE_CANTOPEN_NOTEMPDIR:
        return DbErrorKind::NoData;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbErrorKind::RelatedBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DbErrorKind::NoRights;
    case SQLITE_CANTOPEN:
        return DbErrorKind::NoData;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DbErrorKind::NotOurs;
    case SQLITE_IOERR:
    case SQLITE_FULL:
        return DbErrorKind::IoError;
    case SQLITE_TOOBIG:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        return DbErrorKind::Other;
    // SQLITE_ERROR covers many failures under one code, so only the message can separate them.
    case SQLITE_ERROR:
        if (message.contains(QLatin1String("syntax error")) || message.contains(QLatin1String("unrecognized token"))
            || message.contains(QLatin1String("incomplete input")))
            return DbErrorKind::SqlParse;
        if (message.startsWith(QLatin1String("no such table")))
            return DbErrorKind::NoData;
        if (message == SumOverflowMessage)
            return DbErrorKind::OutOfRange;
        return DbErrorKind::Other;
    default:
        return DbErrorKind::Other;
    }
}

DbErrorKind ClassifyPostgresError(const QString &state, const QString &message)
{
    if (state == u"23505")
        return DbErrorKind::Duplicate;
    if (state == u"40001")
        return DbErrorKind::ChangedByOther;
    if (state == u"55P03" || state == u"40P01" || state == u"57014")
        return DbErrorKind::RelatedBusy;
    if (state == u"42501" || state == u"25006")
        return DbErrorKind::NoRights;
    if (state == u"3D000" || state == u"42P01")
        return DbErrorKind::NoData;
    if (state == u"28P01" || state == u"28000")
        return DbErrorKind::AccessDenied;
    if (state == u"53300")
        return DbErrorKind::TooManyConnections;
    if (state == u"42601")
        return DbErrorKind::SqlParse;
    // Class 08 is matched by prefix, but the 57 states one by one, since 57014 (a cancelled
    // statement) was already taken above as busy and does not mean that the server is gone.
    if (state.startsWith(u"08") || state == u"57P01" || state == u"57P02" || state == u"57P03")
        return DbErrorKind::ServerUnreachable;
    if (state.startsWith(u"58") || state == u"53100")
        return DbErrorKind::IoError;
    if (state.isEmpty()) {
        // Failures without a state come from the client library: the connection itself.
        if (message.contains(QLatin1String("server closed the connection"))
            || message.contains(QLatin1String("no connection to the server"))
            || message.contains(QLatin1String("could not connect"))
            || message.contains(QLatin1String("Connection refused"))
            || message.contains(QLatin1String("timeout expired")))
            return DbErrorKind::ServerUnreachable;
    }
    return DbErrorKind::Other;
}

namespace {

// The server names what it refused ("permission denied for table stockfoods"): the table's own
// description and name, so that the user and whoever grants the rights know which one it is. Empty
// when the message names nothing (a read-only file, a server speaking another language).
QString refusedObjectText(const QString &message)
{
    static const QRegularExpression deniedFor(
        QStringLiteral("permission denied for (table|relation|view|sequence) \"?([A-Za-z0-9_$.]+)\"?"));
    const QRegularExpressionMatch m = deniedFor.match(message);
    if (!m.hasMatch())
        return QString();
    // Drops a schema in front: "public.stockfoods" gives "stockfoods", and a name without a dot
    // stays whole.
    const QString name = m.captured(2).section(u'.', -1);
    if (m.captured(1) != u"sequence") {
        if (const TableDef *t = FindTable(name))
            return QStringLiteral("権限のないテーブル：%1（%2）").arg(t->description, t->name);
        return QStringLiteral("権限のないテーブル：") + name;
    }
    // An identity column's numbers: "<table>_<column>_seq".
    const TableDef *owner = nullptr;
    // The longest matching table name wins. With tables Order and Order_Line, the sequence
    // "order_line_id_seq" begins with both "order_" and "order_line_", and belongs to the second.
    for (const TableDef &t : GetMasterTableList())
        if (name.startsWith(t.name.toLower() + u'_') && name.endsWith(QLatin1String("_seq"))
            && (!owner || t.name.size() > owner->name.size()))
            owner = &t;
    if (owner)
        return QStringLiteral("権限のないシーケンス：%1（%2（%3）の番号）").arg(name, owner->description, owner->name);
    return QStringLiteral("権限のないシーケンス：") + name;
}

} // namespace

QString DbErrorText(const DbError &e)
{
    // A text given with the error itself goes before anything derived from its kind.
    if (!e.userText().isEmpty())
        return e.userText();
    // Asked before the switch, where the general I/O text would hide that freeing space is the
    // cure.
    if (e.kind() == DbErrorKind::IoError && e.diskFull())
        return QStringLiteral("ディスクの空き容量が不足しているため、書き込めませんでした。変更は保存されていません。"
                              "空き容量を確保してからやり直してください。");
    switch (e.kind()) {
    case DbErrorKind::ChangedByOther:
        return QStringLiteral("別のユーザーによって修正あるいは削除されました。\r\n編集中のデータをキャンセルする必要があります。");
    case DbErrorKind::Duplicate:
        return QStringLiteral("入力データが重複しています");
    case DbErrorKind::RelatedBusy:
        return QStringLiteral("別のユーザーが関連データを編集中で実行できませんでした。処理を中止します。");
    case DbErrorKind::RowLocked:
        return QStringLiteral("別のユーザーがこのページを編集中です。");
    case DbErrorKind::NoData:
        return QStringLiteral("接続先にデータがありません。");
    case DbErrorKind::AccessDenied:
        return QStringLiteral("アクセスを拒否されました。他で接続していれば終了する必要があります。");
    case DbErrorKind::ServerUnreachable:
        return QStringLiteral("データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。");
    case DbErrorKind::TooManyConnections:
        // The program goes on: what is said is that the server is full, and what frees a session.
        return QString::fromUtf16(ServerFullText);
    case DbErrorKind::NoRights: {
        const QString text = QStringLiteral("この操作を実行する権限がありません。");
        const QString refused = refusedObjectText(e.message());
        return refused.isEmpty() ? text : text + u'\n' + refused;
    }
    case DbErrorKind::SqlParse:
        return QStringLiteral("SQL parsing error");
    case DbErrorKind::NotOurs:
        return QStringLiteral("認証エラー：このデータは当システムのデータではありません。");
    case DbErrorKind::IoError:
        return QStringLiteral("入出力エラー。データが他でオープンされていませんか？　#") + QString::number(e.ioCode());
    case DbErrorKind::OutOfRange:
        if (e.message() == SumOverflowMessage)
            return QStringLiteral("合計が扱える数値の範囲を超えたため、集計できませんでした。");
        return e.message();
    case DbErrorKind::CannotEncode:
    case DbErrorKind::TooLong:
    case DbErrorKind::Other:
        return e.message();
    }
    // Reached only by a value without a case above. The switch has no default, so a compiler can
    // warn when a new kind is added and not handled.
    return e.message();
}

namespace {
bool g_lostServerReported = false;
int g_reportedAtLoop = 0; // the event loop the action that was told runs in

// The quiet ends when the action's own event loop runs again: not in a box the action opened
// meanwhile (a question, whose answer the action then goes on with).
void endQuietWhenBack(int delayMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object no timer is started, and the quiet lasts until
    // QuietLostServerReports(false).
    if (!app)
        return;
    QTimer::singleShot(delayMs, app, [] {
        if (!g_lostServerReported)
            return;
        // An action running at loop level 1 that opens a box gets this timer at level 2: 2 > 1, so
        // it tries again 100 ms later. Once the box is closed the timer fires at level 1 and the
        // quiet ends.
        if (QThread::currentThread()->loopLevel() > g_reportedAtLoop) {
            endQuietWhenBack(100);
            return;
        }
        g_lostServerReported = false;
    });
}
} // namespace

void QuietLostServerReports(bool quiet)
{
    const bool was = g_lostServerReported;
    g_lostServerReported = quiet;
    if (quiet) {
        g_reportedAtLoop = QThread::currentThread()->loopLevel();
        // A repeated call while already quiet only updates the loop level; the timer started by
        // the first call is still pending and will read the new value.
        if (!was)
            endQuietWhenBack(0);
    }
}

bool LostServerReportsQuiet()
{
    return g_lostServerReported;
}

void ReportDbError(const std::exception &e)
{
    try {
        if (dynamic_cast<const SilentAbort *>(&e))
            return;
        if (const auto *db = dynamic_cast<const DbError *>(&e)) {
            // The flag is only read here. Whoever wants the following reports of a lost server
            // suppressed has to set it through QuietLostServerReports.
            if (db->kind() == DbErrorKind::ServerUnreachable && g_lostServerReported)
                return;
            ShowMessage(MsgKind::Warning, MsgButtons::Ok, DbErrorText(*db));
            return;
        }
        if (dynamic_cast<const InvalidFloatOperation *>(&e)) {
            ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("無効な数値が入力されました。"));
            return;
        }
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, QString::fromUtf8(e.what()));
    } catch (...) {
        // A failure while reporting must not escape.
    }
}

// To be called from inside a catch block only: the bare throw rethrows the exception being
// handled, and with none in flight it ends the program instead of reaching the handlers below.
void ReportCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        ReportDbError(e);
    } catch (...) {
        ReportDbError(std::runtime_error("unknown error"));
    }
}
