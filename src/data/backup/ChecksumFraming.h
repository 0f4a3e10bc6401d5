#pragma once

#include <QtEndian>

#include <sqlite3.h>

#include <vector>

// The framing of one value in the bytes a table's checksum is taken over: its storage class as a
// letter, then an integer in 8 bytes (little-endian), a real number in its 8 bytes as the machine
// holds it, a text or bytes as their length in 4 bytes (little-endian) and the bytes themselves.
// Each row is ended by a line feed.
namespace backup {

inline void frameNull(std::vector<char> &out)
{
    out.push_back('N');
}

inline void frameInteger(std::vector<char> &out, qint64 value)
{
    const qint64 v = qToLittleEndian(value);
    out.push_back('I');
    out.insert(out.end(), reinterpret_cast<const char *>(&v), reinterpret_cast<const char *>(&v) + sizeof v);
}

inline void frameReal(std::vector<char> &out, double value)
{
    out.push_back('F');
    out.insert(out.end(), reinterpret_cast<const char *>(&value), reinterpret_cast<const char *>(&value) + sizeof value);
}

// 'T' for a text, 'B' for bytes.
inline void frameBytes(std::vector<char> &out, char tag, const void *p, quint32 n)
{
    const quint32 le = qToLittleEndian(n);
    out.push_back(tag);
    out.insert(out.end(), reinterpret_cast<const char *>(&le), reinterpret_cast<const char *>(&le) + sizeof le);
    if (n > 0)
        out.insert(out.end(), static_cast<const char *>(p), static_cast<const char *>(p) + n);
}

inline void frameValue(std::vector<char> &out, sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: frameInteger(out, sqlite3_value_int64(value)); break;
    case SQLITE_FLOAT: frameReal(out, sqlite3_value_double(value)); break;
    case SQLITE_TEXT: {
        const void *p = sqlite3_value_text(value);
        frameBytes(out, 'T', p, quint32(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB: {
        const void *p = sqlite3_value_blob(value);
        frameBytes(out, 'B', p, quint32(sqlite3_value_bytes(value)));
        break;
    }
    default: frameNull(out);
    }
}

} // namespace backup
