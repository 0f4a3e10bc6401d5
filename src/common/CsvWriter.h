#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <stdexcept>

// Comma-separated files as the program writes them, for the register and slip exchange and for
// the report screens' grids alike: code page 932 without a byte-order mark, every field in double
// quotes with an inner quote doubled (so that any reader, the program's own comma-text reader
// included, gets the text back whole), fields joined by "," and each line ended by CR LF. A field
// may hold a comma or a line break: it stays inside its quotes.

// A value that code page 932 cannot encode; the message names the character.
class CsvEncodeError : public std::runtime_error {
public:
    explicit CsvEncodeError(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The device took fewer bytes than it was given; the message is the device's reason.
class CsvDeviceError : public std::runtime_error {
public:
    explicit CsvDeviceError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

// The field in double quotes, an inner double quote doubled.
QString CsvField(QStringView text);
// The fields of one line joined by "," (without the line end), as text.
QString CsvLineText(const QStringList &fields);
// One line of values, as the file holds it (CR LF included). Raises CsvEncodeError.
QByteArray CsvLine(const QStringList &values);

// Writes lines to an open device, one at a time, so that an export of any size never sits whole
// in memory; raises CsvEncodeError for a value, CsvDeviceError when the device refuses the bytes.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice &device) : m_device(device) {}
    void writeRow(const QStringList &values);
    qint64 rows() const { return m_rows; }

    // Lines built in place, for exports of many rows: the fields of a line one after another
    // (addField), the line closed by endRow(); the lines built go to the device many at a time
    // (writeBuiltRows), each exactly as writeRow writes it. endRow() answers true when enough
    // lines wait to be written.
    void addField(QStringView text);
    bool endRow();
    // Writes the lines built so far, `eachRow` called for each after it is written. A line that
    // code page 932 cannot hold raises CsvEncodeError as writeRow does (the lines before it have
    // had their `eachRow`); CsvDeviceError when the device refuses the bytes.
    void writeBuiltRows(const std::function<void()> &eachRow = {});

private:
    QIODevice &m_device;
    qint64 m_rows = 0;
    QString m_built;                  // the lines built and not yet written, CR LF included
    QList<qsizetype> m_builtEnds;     // where each of them ends in m_built
    bool m_lineOpen = false;          // a field of the current line is in m_built
};

// Writes a file that appears whole or not at all: `fill` writes the rows to a temporary file
// beside `path`, which takes the place of `path` only when `fill` returns true. When `fill` returns
// false (nothing worth a file) or raises, the temporary file goes and an older file stays as it
// was; what `fill` raises passes on, CsvDeviceError aside. Returns an empty text when the file was
// written or `fill` declined, else the message for the user with the system's reason.
QString WriteCsvFileWith(const QString &path, const std::function<bool(CsvWriter &)> &fill);

// A cell that code page 932 cannot hold: the data row (1 for the first row after the title line,
// 0 for the title line itself), the column's title and the character.
struct CsvBadCell {
    int row = 0;
    QString column;
    QString character;
};

// The table as a report grid exports it: a title line, then the rows (each as many fields as titles).
struct CsvTable {
    QStringList titles;
    QList<QStringList> rows;

    // The first cell (titles first, then row by row) that code page 932 cannot encode, if any.
    std::optional<CsvBadCell> firstBadCell() const;
    // The bytes of the file; call only when firstBadCell() found nothing.
    QByteArray encode() const;
};

// The path with its extension replaced by ".csv" ("a/b.txt" gives "a/b.csv", "a/b" gives "a/b.csv").
QString WithCsvExtension(const QString &path);

// Writes the table to the file, replacing it, through WriteCsvFileWith. Returns an empty text on
// success, else the message for the user (a character that code page 932 cannot hold, named by
// row and column; or the system's reason why the file cannot be written), and then no file was
// made or changed.
QString WriteCsvFile(const QString &path, const CsvTable &table);
