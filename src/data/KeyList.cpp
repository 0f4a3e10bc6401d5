#include "data/KeyList.h"

#include "data/DbQuery.h"

#include <algorithm>

QList<QList<qint64>> KeyListPieces(QList<qint64> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    QList<QList<qint64>> pieces;
    for (qsizetype at = 0; at < keys.size(); at += KeyListLongest) {
        QList<qint64> piece = keys.mid(at, KeyListLongest);
        qsizetype padded = 1;
        while (padded < piece.size())
            padded *= 2;
        while (piece.size() < padded)
            piece << piece.last();
        pieces << piece;
    }
    return pieces;
}

QString KeyListMarks(qsizetype count)
{
    QString marks;
    marks.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return marks;
}

void RunForKeyList(Db &db, const QString &sql, const QList<qint64> &keys, const std::function<void(DbQuery &)> &eachRow,
                   const QVariantList &leading)
{
    for (const QList<qint64> &piece : KeyListPieces(keys)) {
        DbQuery q(db, sql.arg(KeyListMarks(piece.size())), Kept);
        int position = 0;
        for (const QVariant &v : leading)
            q.sqlQuery().bindValue(position++, v);
        for (qint64 key : piece)
            q.bind(position++, key);
        q.exec();
        if (eachRow)
            while (q.next())
                eachRow(q);
        q.finish();
    }
}
