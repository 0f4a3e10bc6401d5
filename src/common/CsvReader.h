#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reading a comma-separated file of code page 932 whole, before anything is taken from it.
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

struct CsvFile {
    QList<CsvFileLine> lines;
    // Empty when the file was read; else what is wrong, naming the line ("57行目：...").
    QString error;
    int errorLine = 0;
    bool ok() const { return error.isEmpty(); }
};

// The lines of the bytes: bytes that are no code page 932 character, a NUL byte, a quote that is
// never closed and a closing quote followed by anything but a separator refuse the whole file.
CsvFile ParseCsv(const QByteArray &bytes);
// The same for a file; a file that cannot be read is an error too.
CsvFile ReadCsvFile(const QString &fileName);
