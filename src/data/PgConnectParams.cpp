// The parameters of a PostgreSQL connection, read from and written as libpq's "key=value" text.

#include "data/Db.h"

#include <QStringList>

// Scans the text once from left to right, one key and value per turn, and fills the matching
// fields; toConnInfo writes the same form back, quoted so that this scan recovers each value. Keys
// are matched in any case, unknown ones are passed over, and of a repeated key the last value
// stays.
PgConnectParams PgConnectParams::fromConnInfo(const QString &connInfo)
{
    PgConnectParams p;
    qsizetype i = 0;
    const qsizetype n = connInfo.size();
    while (i < n) {
        while (i < n && connInfo[i].isSpace())
            ++i;
        const qsizetype keyStart = i;
        while (i < n && connInfo[i] != u'=' && !connInfo[i].isSpace())
            ++i;
        const QString key = connInfo.mid(keyStart, i - keyStart).toLower();
        while (i < n && connInfo[i].isSpace())
            ++i;
        // A word without "=" ends the reading; the fields filled before it are kept.
        if (i >= n || connInfo[i] != u'=')
            break;
        ++i;
        while (i < n && connInfo[i].isSpace())
            ++i;
        QString value;
        if (i < n && connInfo[i] == u'\'') {
            ++i;
            while (i < n && connInfo[i] != u'\'') {
                // A backslash makes the next character literal, so \' does not close the value.
                if (connInfo[i] == u'\\' && i + 1 < n)
                    ++i;
                value += connInfo[i++];
            }
            // Steps over the closing quote. When the text ends without one, i becomes n + 1, which
            // every later i < n test still stops.
            ++i;
        } else {
            while (i < n && !connInfo[i].isSpace()) {
                if (connInfo[i] == u'\\' && i + 1 < n)
                    ++i;
                value += connInfo[i++];
            }
        }
        if (key == u"host")
            p.host = value;
        else if (key == u"hostaddr")
            p.address = value;
        else if (key == u"port")
            p.port = value.toInt();
        else if (key == u"dbname")
            p.database = value;
        else if (key == u"user")
            p.user = value;
        else if (key == u"password")
            p.password = value;
        else if (key == u"connect_timeout")
            p.connectTimeoutSec = value.toInt();
    }
    return p;
}

QString PgConnectParams::toConnInfo(bool withPassword) const
{
    auto quote = [](QString v) -> QString {
        // Backslashes are doubled first; the other way round, those added before quotes would be
        // doubled too. The value a'b\c becomes 'a\'b\\c'.
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        return u'\'' + v + u'\'';
    };
    QStringList parts;
    // Empty fields are left out, so libpq applies its own default for them.
    if (!host.isEmpty())
        parts << QStringLiteral("host=") + quote(host);
    if (!address.isEmpty())
        parts << QStringLiteral("hostaddr=") + quote(address);
    parts << QStringLiteral("port=%1").arg(port);
    if (!database.isEmpty())
        parts << QStringLiteral("dbname=") + quote(database);
    if (!user.isEmpty())
        parts << QStringLiteral("user=") + quote(user);
    if (withPassword && !password.isEmpty())
        parts << QStringLiteral("password=") + quote(password);
    parts << QStringLiteral("connect_timeout=%1").arg(connectTimeoutSec);
    return parts.join(u' ');
}
