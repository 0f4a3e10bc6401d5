#include "common/CsvWriter.h"

#include "common/Cp932.h"
#include "common/SafeFileWriter.h"

#include <QDir>
#include <QFileInfo>

CsvEncodeError::CsvEncodeError(const QString &text)
    : std::runtime_error(text.toStdString()), m_text(text)
{
}

QString CsvField(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString CsvLineText(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u',';
        line += CsvField(fields[i]);
    }
    return line;
}

namespace {

// A line as the file holds it (the fields quoted and joined, CR LF included) in code page 932.
QByteArray encodedLine(QStringView line)
{
    std::optional<QByteArray> bytes = EncodeCp932Strict(line);
    if (!bytes) {
        const QString ch = FirstNonCp932Char(line);
        throw CsvEncodeError(QStringLiteral("「%1」はシフトJISで書けない文字です。").arg(ch));
    }
    return *bytes;
}

// Built lines wait until they hold about this many characters: one encoding and one write for
// many lines rather than one of each a line.
constexpr qsizetype BuiltChars = qsizetype(1) << 18;

} // namespace

QByteArray CsvLine(const QStringList &values)
{
    return encodedLine(QString(CsvLineText(values) + QStringLiteral("\r\n")));
}

void CsvWriter::writeRow(const QStringList &values)
{
    const QByteArray bytes = CsvLine(values);
    if (m_device.write(bytes) != bytes.size())
        throw CsvDeviceError(m_device.errorString());
    ++m_rows;
}

void CsvWriter::addField(QStringView text)
{
    if (m_built.capacity() < BuiltChars + BuiltChars / 4)
        m_built.reserve(BuiltChars + BuiltChars / 4);
    if (m_lineOpen)
        m_built += u',';
    m_lineOpen = true;
    m_built += u'"';
    qsizetype from = 0;
    for (qsizetype quote; (quote = text.indexOf(u'"', from)) >= 0; from = quote + 1) {
        m_built += text.mid(from, quote + 1 - from);
        m_built += u'"';
    }
    m_built += text.mid(from);
    m_built += u'"';
}

bool CsvWriter::endRow()
{
    m_built += u"\r\n";
    m_lineOpen = false;
    m_builtEnds.append(m_built.size());
    return m_built.size() >= BuiltChars;
}

void CsvWriter::writeBuiltRows(const std::function<void()> &eachRow)
{
    if (m_builtEnds.isEmpty())
        return;
    std::optional<QByteArray> bytes = EncodeCp932Strict(m_built);
    if (!bytes) {
        // Line by line, to raise for the first line that cannot be written as writeRow raises;
        // the lines before it count as written, as they would have been one at a time.
        QByteArray joined;
        qsizetype start = 0;
        for (qsizetype i = 0; i < m_builtEnds.size(); ++i) {
            const qsizetype end = m_builtEnds[i];
            const QString line = m_built.mid(start, end - start);
            if (!EncodeCp932Strict(line)) {
                m_built.resize(0);
                m_builtEnds.resize(0);
                for (qsizetype before = 0; before < i; ++before) {
                    ++m_rows;
                    if (eachRow)
                        eachRow();
                }
            }
            joined += encodedLine(line);
            start = end;
        }
        bytes = std::move(joined);
    }
    if (m_device.write(*bytes) != bytes->size())
        throw CsvDeviceError(m_device.errorString());
    const qsizetype lines = m_builtEnds.size();
    m_built.resize(0);
    m_builtEnds.resize(0);
    for (qsizetype i = 0; i < lines; ++i) {
        ++m_rows;
        if (eachRow)
            eachRow();
    }
}

QString WriteCsvFileWith(const QString &path, const std::function<bool(CsvWriter &)> &fill)
{
    // The rows go to a temporary file beside the target, which takes its place only when every
    // byte reached the disk; dropped uncommitted (a decline, a failure or an exception) it goes.
    SafeFileWriter file(path);
    if (!file.open())
        return file.errorText();
    CsvWriter writer(file.device());
    try {
        if (!fill(writer)) {
            file.cancel();
            return {};
        }
    } catch (const CsvDeviceError &) {
        file.abandon();
        return file.errorText();
    } catch (...) {
        file.cancel();
        throw;
    }
    if (!file.commit())
        return file.errorText();
    return {};
}

std::optional<CsvBadCell> CsvTable::firstBadCell() const
{
    for (const QString &t : titles)
        if (!CanEncodeCp932(t))
            return CsvBadCell{0, t, FirstNonCp932Char(t)};
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        for (qsizetype c = 0; c < row.size(); ++c)
            if (!CanEncodeCp932(row[c]))
                return CsvBadCell{int(r + 1), c < titles.size() ? titles[c] : QString::number(c + 1), FirstNonCp932Char(row[c])};
    }
    return std::nullopt;
}

QByteArray CsvTable::encode() const
{
    QByteArray bytes = CsvLine(titles);
    for (const QStringList &row : rows)
        bytes += CsvLine(row);
    return bytes;
}

QString WithCsvExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString dir = path.left(path.size() - name.size());
    return dir + base + QStringLiteral(".csv");
}

QString WriteCsvFile(const QString &path, const CsvTable &table)
{
    if (const std::optional<CsvBadCell> bad = table.firstBadCell()) {
        const QString where = bad->row == 0 ? QStringLiteral("見出し") : QStringLiteral("%1行目").arg(bad->row);
        return QStringLiteral("%1の「%2」にCSVファイルに書き出せない文字「%3」があります。")
            .arg(where, bad->column, bad->character);
    }
    return WriteCsvFileWith(path, [&table](CsvWriter &writer) {
        writer.writeRow(table.titles);
        for (const QStringList &row : table.rows)
            writer.writeRow(row);
        return true;
    });
}
