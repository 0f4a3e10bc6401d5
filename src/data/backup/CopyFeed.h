#pragma once

#include "data/backup/Handover.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <thread>

// The rows of a backup file for a server, as COPY's text input.
namespace backup {

// The rows of a backup file's tables in COPY's text format, read on a thread of its own so that the
// file is read while the server stores what was sent before. Each value is written as the Qt driver
// would give it and the bulk insert would send it: integers and reals as numbers, texts escaped,
// blobs as bytea, NULL as \N. A text holding a NUL (which the server cannot store) stops the feed.
class CopyFeed {
public:
    struct Piece {
        int table = 0;
        QByteArray bytes;
        qint64 rows = 0;
        bool last = false;    // the table's rows end with this piece
        QString failure;      // the file could not be read: nothing follows
        bool nulText = false; // a text holds a NUL: nothing follows
        int column = -1;      // where that text is
    };

    CopyFeed(const QString &fileName, const QStringList &selects);
    ~CopyFeed() { m_pieces.stop(); }
    CopyFeed(const CopyFeed &) = delete;
    CopyFeed &operator=(const CopyFeed &) = delete;

    Piece next() { return m_pieces.take(); }

private:
    static constexpr qsizetype PieceBytes = 256 * 1024;
    static constexpr size_t MostPieces = 16; // what is read ahead stays bounded

    // False once the reader is to stop.
    bool push(Piece &&p) { return m_pieces.give(p); }
    static void appendEscaped(QByteArray &out, const char *p, qsizetype n);
    // False when the text holds a NUL.
    static bool appendValue(QByteArray &out, sqlite3_stmt *st, int c);
    void run();

    QString m_fileName;
    QStringList m_selects;
    Handover<Piece> m_pieces{MostPieces};
    std::jthread m_reader; // last: started once everything it uses is made
};

} // namespace backup
