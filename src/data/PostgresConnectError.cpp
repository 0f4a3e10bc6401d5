#include "data/PostgresConnectError.h"

#include <QSqlError>

#include <libpq-fe.h>

QString RoleConnectionLimitText(const QString &role)
{
    return QStringLiteral("ユーザー「%1」で同時に接続できる数の上限（サーバでこのユーザーに決められた CONNECTION LIMIT）に達しているため、"
                          "接続できませんでした。\n"
                          "同じユーザーで接続している他の席でプログラムを終了してから、もう一度実行してください。"
                          "足りないときは、サーバの管理者にこの上限を増やすよう依頼してください。")
        .arg(role);
}

QString DatabaseConnectionLimitText(const QString &database)
{
    return QStringLiteral("データベース「%1」に同時に接続できる数の上限（サーバでこのデータベースに決められた CONNECTION LIMIT）に達しているため、"
                          "接続できませんでした。\n"
                          "他の席でプログラムを終了して接続を空けてから、もう一度実行してください。"
                          "足りないときは、サーバの管理者にこの上限を増やすよう依頼してください。")
        .arg(database);
}

DbError DiagnosePostgresConnect(const QString &user, const QString &database, const QString &connInfo, const QSqlError &error)
{
    const QString message = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    auto has = [&](const char *needle) { return message.contains(QLatin1String(needle), Qt::CaseInsensitive); };
    if (has("no password supplied")) {
        DbError e(DbErrorKind::AccessDenied, message, QStringLiteral("28P01"));
        e.setPasswordRequired(true);
        return e;
    }
    if (has("password authentication failed") || has("authentication failed")) {
        DbError e(DbErrorKind::AccessDenied, message, QStringLiteral("28P01"));
        e.setUserText(QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：%1）。").arg(user));
        return e;
    }
    if (has("role \"") && has("does not exist")) {
        DbError e(DbErrorKind::AccessDenied, message, QStringLiteral("28000"));
        e.setUserText(QStringLiteral("ユーザー「%1」はデータベースサーバに登録されていません。").arg(user));
        return e;
    }
    if (has("pg_hba.conf")) {
        DbError e(DbErrorKind::AccessDenied, message, QStringLiteral("28000"));
        // The server answers a mistyped user or database name the same way as a missing line:
        // both are said, the one the clerk can mend first.
        e.setUserText(QStringLiteral("データベースサーバがこのコンピュータからの接続を許可していません"
                                     "（サーバの pg_hba.conf にこのコンピュータ、ユーザー %1、データベース %2 の行がありません）。\n"
                                     "ユーザー名とデータベース名の入力に誤りがないか確かめてください。"
                                     "誤りがなければ、この行を加えるようサーバの管理者に依頼してください。")
                          .arg(user, database));
        return e;
    }
    if (has("does not exist") && has("database")) {
        DbError e(DbErrorKind::NoData, message, QStringLiteral("3D000"));
        e.setUserText(QStringLiteral("データベース「%1」はデータベースサーバにありません。").arg(database));
        return e;
    }
    // The server's limits on sessions: of a role (CONNECTION LIMIT), of a database, of the whole
    // server (max_connections, less the slots it keeps for its superusers). The seat goes on either
    // way; what is said is which limit was met and what frees a session.
    if (has("too many connections for role")) {
        DbError e(DbErrorKind::TooManyConnections, message, QStringLiteral("53300"));
        e.setUserText(RoleConnectionLimitText(user));
        return e;
    }
    if (has("too many connections for database")) {
        DbError e(DbErrorKind::TooManyConnections, message, QStringLiteral("53300"));
        e.setUserText(DatabaseConnectionLimitText(database));
        return e;
    }
    if (has("too many clients") || has("remaining connection slots"))
        return DbError(DbErrorKind::TooManyConnections, message, QStringLiteral("53300"));
    // No answer within the timeout, or nothing listening: the server is not there.
    if (has("timeout expired") || has("Connection refused") || has("No route to host") || has("Network is unreachable"))
        return DbError(DbErrorKind::ServerUnreachable, message);
    if (has("permission denied")) {
        DbError e(DbErrorKind::NoRights, message, QStringLiteral("42501"));
        e.setUserText(QStringLiteral("ユーザー %1 にはデータベース %2 に接続する権限がありません。").arg(user, database));
        return e;
    }
    const QByteArray conninfo = connInfo.toUtf8() + " connect_timeout=5";
    const char *keys[] = {"dbname", nullptr};
    const char *values[] = {conninfo.constData(), nullptr};
    if (PQpingParams(keys, values, 1) == PQPING_NO_RESPONSE)
        return DbError(DbErrorKind::ServerUnreachable, message);
    return DbError(DbErrorKind::Other, message);
}
