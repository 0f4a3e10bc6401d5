#include "common/CsvWriter.h"

#include "common/Cp932.h"

CsvEncodeError::CsvEncodeError(const QString &text)
    : std::runtime_error(text.toStdString()), m_text(text)
{
}

QByteArray CsvLine(const QStringList &values)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += u',';
        line += u'"';
        const QString &v = values[i];
        if (v.contains(u'"')) {
            QString doubled = v;
            doubled.replace(u'"', QStringLiteral("\"\""));
            line += doubled;
        } else {
            line += v;
        }
        line += u'"';
    }
    line += QStringLiteral("\r\n");
    qsizetype bad = 0;
    std::optional<QByteArray> bytes = EncodeCp932Strict(line, &bad);
    if (!bytes) {
        const QString ch = FirstNonCp932Char(line);
        throw CsvEncodeError(QStringLiteral("「%1」はシフトJISで書けない文字です。").arg(ch));
    }
    return *bytes;
}

void CsvWriter::writeRow(const QStringList &values)
{
    const QByteArray bytes = CsvLine(values);
    if (m_device.write(bytes) != bytes.size())
        throw std::runtime_error(m_device.errorString().toStdString());
    ++m_rows;
}
