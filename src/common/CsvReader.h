#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// Reading a comma-separated file of code page 932, whole or piece by piece.
//
// Items follow the comma-text rule of SplitCommaText (common/Conversions.h): leading blanks and
// control characters are skipped; an item that starts with a double quote runs to its closing
// quote, a doubled quote standing for one; any other item ends at a comma, a blank or a control
// character, so an unquoted "a b" gives two items; a comma at the end of a line adds an empty
// item. A line break inside quotes belongs to the value. A line break that ends the file adds no
// empty line.
struct CsvFileLine {
    int line = 0; // the line's number in the file, from 1 (a value with line breaks takes one)
    QStringList items;
};

// Where a file stops being readable: what is wrong, naming the line and the item
// ("57行目：引用符（\"）が閉じていません。（桁2）").
struct CsvReadError {
    QString text;
    QString what; // the same without the line and the item
    int line = 0;
    int column = 0; // the item (from 1) where it goes wrong
};

// The lines of a file read a piece at a time, so that a file of any size takes the memory of one
// piece (and of its longest line): bytes that are no code page 932 character, a NUL byte, a quote
// that is never closed and a closing quote followed by anything but a separator end the reading
// with an error, at the line where they stand; the lines before it have been given by then.
class CsvReader {
public:
    static constexpr qsizetype DefaultPieceBytes = 1 << 20;

    // Reads from an open device, pieceBytes bytes at a time.
    explicit CsvReader(QIODevice &device, qsizetype pieceBytes = DefaultPieceBytes);
    ~CsvReader();
    CsvReader(const CsvReader &) = delete;
    CsvReader &operator=(const CsvReader &) = delete;

    // The next line; false at the end of the file or at an error (failed() tells which).
    bool next(CsvFileLine &line);
    bool failed() const { return !m_error.text.isEmpty(); }
    const CsvReadError &error() const { return m_error; }
    // How many pieces have been read from the device so far.
    int pieces() const { return m_pieces; }

private:
    enum class Step { Line, More, End, Failed };
    Step parse(CsvFileLine &record);
    void readPiece();
    Step fail(int line, int column, const QString &what);

    QIODevice &m_device;
    qsizetype m_pieceBytes;
    QString m_text;          // decoded text not given out yet, from m_pos
    qsizetype m_pos = 0;
    QByteArray m_carry;      // a lead byte whose second byte is in the next piece
    bool m_final = false;    // no more text will come
    QString m_badBytes;      // why the decoding stopped, when it did
    int m_line = 1;
    int m_pieces = 0;
    qsizetype m_width = 0;   // the items of the line before: most lines of a file have as many
    CsvReadError m_error;
};

struct CsvFile {
    QList<CsvFileLine> lines;
    // Empty when the file was read; else what is wrong, naming the line ("57行目：...").
    QString error;
    int errorLine = 0;
    int errorColumn = 0;
    bool ok() const { return error.isEmpty(); }
};

// Every line of the bytes, or the error that refuses them whole (no lines then).
CsvFile ParseCsv(const QByteArray &bytes);
// The same for a file; a file that cannot be read is an error too.
CsvFile ReadCsvFile(const QString &fileName);
