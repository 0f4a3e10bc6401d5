#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Comma-separated files as the program exchanges them: code page 932 without a byte-order mark,
// every value in double quotes with an inner quote doubled, values joined by ",", lines ending in
// CR LF. A value may hold a comma or a line break: it stays inside its quotes.

// A value that code page 932 cannot encode; the message names the character.
class CsvEncodeError : public std::runtime_error {
public:
    explicit CsvEncodeError(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// One line of values, as the file holds it (CR LF included). Raises CsvEncodeError.
QByteArray CsvLine(const QStringList &values);

// Writes lines to an open device; raises CsvEncodeError for a value, std::runtime_error when the
// device refuses the bytes.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice &device) : m_device(device) {}
    void writeRow(const QStringList &values);
    qint64 rows() const { return m_rows; }

private:
    QIODevice &m_device;
    qint64 m_rows = 0;
};
