#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// CSV files as the report screens export them: code page 932 without a byte-order mark, every
// field in double quotes (an inner quote doubled, so that any reader, the program's own comma-text
// reader included, gets the text back whole), fields joined by "," and each line ended by CR LF.

// The field in double quotes, an inner double quote doubled.
QString CsvField(QStringView text);
// The fields of one line joined by "," (without the line end).
QString CsvLine(const QStringList &fields);

// A cell that code page 932 cannot hold: the data row (1 for the first row after the title line,
// 0 for the title line itself), the column's title and the character.
struct CsvBadCell {
    int row = 0;
    QString column;
    QString character;
};

// The table as it is exported: a title line, then the rows (each as many fields as titles).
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

// Writes the table to the file, replacing it. The file appears whole or not at all: it is written
// beside the target and renamed into place once complete. Returns an empty text on success, else
// the message for the user (a character that code page 932 cannot hold, named by row and column;
// or the system's reason why the file cannot be written), and then no file was made or changed.
QString WriteCsvFile(const QString &path, const CsvTable &table);
