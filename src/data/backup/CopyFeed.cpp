/*
 * Turns the rows of a backup file into COPY text on a reader thread and hands them over in pieces,
 * table by table in the order of the selects. The constructor starts run, which formats each value
 * with appendValue and pushes a piece once it is large enough; the consumer takes them with next.
 * A table ends with a piece marked last, while a failure or a NUL in a text is sent as a piece of
 * its own and ends the thread. The destructor stops the handover before the thread is joined.
 */
#include "data/backup/CopyFeed.h"

#include "data/DbError.h"
#include "data/backup/BackupReader.h"

#include <QScopeGuard>
#include <QUtf8StringView>

#include <charconv>
#include <cstring>

namespace backup {

CopyFeed::CopyFeed(const QString &fileName, const QStringList &selects) : m_fileName(fileName), m_selects(selects)
{
    m_reader = std::jthread([this] { run(); });
}

void CopyFeed::appendEscaped(QByteArray &out, const char *p, qsizetype n)
{
    // Runs without special characters are copied whole, and only the four that COPY reads as
    // syntax are replaced: a tab between a and b gives a, backslash, t, b. Left raw, it would
    // start a new column.
    const char *end = p + n;
    while (p < end) {
        const char *special = p;
        while (special < end && *special != '\\' && *special != '\t' && *special != '\n' && *special != '\r')
            ++special;
        out.append(p, special - p);
        if (special == end)
            break;
        switch (*special) {
        case '\\': out.append("\\\\", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        default: out.append("\\r", 2); break;
        }
        p = special + 1;
    }
}

// False when the text holds a NUL.
bool CopyFeed::appendValue(QByteArray &out, sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL:
        out.append("\\N", 2);
        return true;
    case SQLITE_INTEGER: {
        // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out
        // of room.
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(st, c));
        out.append(digits, r.ptr - digits);
        return true;
    }
    case SQLITE_FLOAT:
        // 17 significant digits bring back the same double: 0.1 goes out as 0.10000000000000001.
        out.append(QByteArray::number(sqlite3_column_double(st, c), 'g', 17));
        return true;
    case SQLITE_BLOB: {
        const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(st, c));
        const int n = sqlite3_column_bytes(st, c);
        static constexpr char Hex[] = "0123456789abcdef";
        // Two backslashes and an x: COPY turns the pair into one, leaving the \x that starts
        // bytea's hex form. The bytes 0A FF go out as \\x0aff, and hex digits need no escaping.
        out.append("\\\\x", 3);
        const qsizetype at = out.size();
        out.resize(at + 2 * qsizetype(n));
        char *to = out.data() + at;
        for (int i = 0; i < n; ++i) {
            *to++ = Hex[p[i] >> 4];
            *to++ = Hex[p[i] & 15];
        }
        return true;
    }
    default:
        break;
    }
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
    // Asked after the text, since the length is that of the form the value was last converted to.
    const int n = sqlite3_column_bytes(st, c);
    if (std::memchr(p, 0, size_t(n)))
        return false;
    if (QUtf8StringView(p, n).isValidUtf8()) {
        appendEscaped(out, p, n);
        return true;
    }
    // Bytes that are not UTF-8 go as the Qt driver reads them: through the engine's UTF-16.
    const QByteArray utf8 = QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(st, c)),
                                    sqlite3_column_bytes16(st, c) / qsizetype(sizeof(QChar)))
                                .toUtf8();
    appendEscaped(out, utf8.constData(), utf8.size());
    return true;
}

void CopyFeed::run()
{
    sqlite3 *h = nullptr;
    sqlite3_stmt *st = nullptr;
    // Set up before anything is opened and holding both by reference, so every return frees what
    // exists by then; null is allowed for either.
    const auto close = qScopeGuard([&] {
        sqlite3_finalize(st);
        sqlite3_close_v2(h);
    });
    const auto fail = [&](int table, const QString &why) {
        Piece p;
        p.table = table;
        // An empty reason would make the piece look like one without a failure.
        p.failure = why.isEmpty() ? QStringLiteral("?") : why;
        push(std::move(p));
    };
    try {
        h = openReader(m_fileName, false);
    } catch (const DbError &e) {
        fail(0, e.message());
        return;
    }
    for (int t = 0; t < m_selects.size(); ++t) {
        const QByteArray sql = m_selects[t].toUtf8();
        sqlite3_finalize(st);
        // Cleared so that the guard cannot finalize the same statement again.
        st = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            fail(t, QString::fromUtf8(sqlite3_errmsg(h)));
            return;
        }
        const int columns = sqlite3_column_count(st);
        Piece piece;
        piece.table = t;
        piece.bytes.reserve(PieceBytes + 4096);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    piece.bytes.append('\t');
                if (!appendValue(piece.bytes, st, c)) {
                    Piece nul;
                    nul.table = t;
                    nul.nulText = true;
                    nul.column = c;
                    // The piece being filled is dropped, with its half-written row and the whole
                    // rows before it that were not yet pushed.
                    push(std::move(nul));
                    return;
                }
            }
            piece.bytes.append('\n');
            ++piece.rows;
            // Tested only between rows, so no row is split over two pieces; a piece may pass the
            // limit by up to one row, which the extra 4096 reserved bytes often hold.
            if (piece.bytes.size() >= PieceBytes) {
                if (!push(std::move(piece)))
                    return;
                piece = Piece();
                piece.table = t;
                piece.bytes.reserve(PieceBytes + 4096);
            }
        }
        if (rc != SQLITE_DONE) {
            fail(t, QString::fromUtf8(sqlite3_errmsg(h)));
            return;
        }
        // Sent even when it holds no rows, as for an empty table or one whose last row just filled
        // a piece, so that the end of the table is still told.
        piece.last = true;
        if (!push(std::move(piece)))
            return;
    }
}

} // namespace backup
