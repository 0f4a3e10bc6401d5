#include "common/CsvReader.h"

#include "common/Cp932.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>

namespace {

bool isLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }
// Blanks and control characters other than the line ends (a NUL never reaches the text).
bool isBlank(char16_t c) { return c >= 1 && c <= u' ' && !isLineEnd(c); }
bool isLeadByte(uchar b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

} // namespace

CsvReader::CsvReader(QIODevice &device, qsizetype pieceBytes)
    : m_device(device), m_pieceBytes(std::max<qsizetype>(1, pieceBytes))
{
}

CsvReader::~CsvReader() = default;

CsvReader::Step CsvReader::fail(int line, int column, const QString &what)
{
    m_error.line = line;
    m_error.column = column;
    m_error.what = what;
    m_error.text = QStringLiteral("%1行目：%2（桁%3）").arg(line).arg(what).arg(column);
    m_text.clear();
    m_pos = 0;
    return Step::Failed;
}

// The next piece of the file, decoded onto the text not yet given out. A code page 932 character
// whose second byte lies in the next piece waits for it; the decoding stops for good at the first
// NUL or undecodable byte, which the parser reports when it reaches it (so at its line).
void CsvReader::readPiece()
{
    if (m_pos > 0) {
        m_text.remove(0, m_pos);
        m_pos = 0;
    }
    QByteArray bytes = std::move(m_carry);
    m_carry = QByteArray();
    const qsizetype had = bytes.size();
    bytes.resize(had + m_pieceBytes);
    const qint64 got = m_device.read(bytes.data() + had, m_pieceBytes);
    ++m_pieces;
    if (got < 0) {
        m_final = true;
        m_badBytes = QStringLiteral("ファイルを読めません。（%1）").arg(m_device.errorString());
        return;
    }
    bytes.truncate(had + got);
    const bool atEnd = got == 0 || m_device.atEnd();

    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype stop = n;
    bool nul = false;
    for (qsizetype i = 0; i < n;) {
        if (b[i] == 0) {
            stop = i;
            nul = true;
            break;
        }
        if (!isLeadByte(b[i])) {
            ++i;
            continue;
        }
        if (i + 1 == n) {
            if (!atEnd) { // at the end of the file a lone lead byte is refused by the decoding
                stop = i;
                m_carry = bytes.mid(i);
            }
            break;
        }
        i += 2;
    }
    const QByteArray whole = stop == n ? bytes : bytes.left(stop);
    qsizetype bad = 0;
    const std::optional<QString> decoded = DecodeCp932Strict(whole, &bad);
    if (!decoded) {
        m_text += DecodeCp932(whole.left(bad));
        m_final = true;
        m_badBytes = QStringLiteral("シフトJISとして読めないバイト（0x%1）があります。")
                         .arg(QString::number(uchar(whole[bad]), 16).toUpper().rightJustified(2, u'0'));
        return;
    }
    m_text += *decoded;
    if (nul) {
        m_final = true;
        m_badBytes = QStringLiteral("NUL文字があります。");
        return;
    }
    m_final = atEnd;
}

// One line from m_pos. Reading past the text decoded so far asks for more (the line is read again
// from its start once the next piece is there), unless the text is final.
CsvReader::Step CsvReader::parse(CsvFileLine &record)
{
    const QChar *text = m_text.constData();
    const qsizetype n = m_text.size();
    bool hitEnd = false;
    // 0 stands for the end of the text: the file has no NUL character.
    auto at = [&](qsizetype i) -> char16_t {
        if (i < n)
            return text[i].unicode();
        hitEnd = true;
        return 0;
    };
    qsizetype i = m_pos;
    int line = m_line;
    record.line = line;
    // The items of the line before are written over where no one else holds them, so that a
    // line of many items does not allocate and free a string for each; the strings come out as
    // fresh ones would (an empty unquoted item is an empty string, an empty quoted or final one a
    // null string).
    qsizetype used = 0;
    auto nextItem = [&record, &used]() -> QString & {
        if (used == record.items.size())
            record.items.append(QString());
        QString &item = record.items[used++];
        if (item.isDetached())
            item.resize(0);
        else
            item = QString();
        return item;
    };
    if (record.items.size() < m_width)
        record.items.reserve(m_width);
    while (isBlank(at(i)))
        ++i;
    if (at(i) == 0) {
        if (!m_final)
            return Step::More;
        if (!m_badBytes.isEmpty())
            return fail(line, 1, m_badBytes);
        if (i == m_pos) {
            record.items.clear();
            return Step::End;
        }
    }
    for (;;) {
        char16_t c = at(i);
        if (c == 0 || isLineEnd(c))
            break;
        if (c == u'"') {
            const int startLine = line;
            ++i;
            QString &item = nextItem();
            qsizetype runStart = i;
            bool closed = false;
            for (;;) {
                c = at(i);
                if (c == 0)
                    break;
                if (c == u'"') {
                    item.append(text + runStart, i - runStart);
                    if (at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        runStart = i;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (c == u'\n')
                    ++line;
                ++i;
            }
            const int column = int(used);
            if (!closed) {
                if (!m_final)
                    return Step::More;
                if (!m_badBytes.isEmpty())
                    return fail(line, column, m_badBytes);
                return fail(startLine, column, QStringLiteral("引用符（\"）が閉じていません。"));
            }
            // A closing quote ends the item: anything but a separator after it means the quotes do
            // not pair as the writer meant (a quote left open further up).
            qsizetype after = i;
            while (isBlank(at(after)))
                ++after;
            c = at(after);
            if (c != 0 && c != u',' && !isLineEnd(c))
                return fail(startLine, column, QStringLiteral("引用符（\"）の対応が正しくありません。"));
            if (item.isEmpty())
                item = QString();
        } else {
            const qsizetype start = i;
            while ((c = at(i)) > u' ' && c != u',')
                ++i;
            QString &item = nextItem();
            if (item.isNull())
                item = QString(text + start, i - start);
            else
                item.append(text + start, i - start);
        }
        while (isBlank(at(i)))
            ++i;
        if (at(i) == u',') {
            ++i;
            c = at(i);
            if (c == 0 || isLineEnd(c))
                nextItem() = QString();
            while (isBlank(at(i)))
                ++i;
        }
    }
    bool lineEnd = false;
    if (at(i) == u'\r') {
        ++i;
        lineEnd = true;
    }
    if (at(i) == u'\n') {
        ++i;
        lineEnd = true;
    }
    if (hitEnd && !m_final)
        return Step::More;
    if (hitEnd && !m_badBytes.isEmpty())
        return fail(line, std::max(1, int(used)), m_badBytes);
    record.items.resize(used);
    m_pos = i;
    m_line = lineEnd ? line + 1 : line;
    m_width = std::max(m_width, used);
    return Step::Line;
}

bool CsvReader::next(CsvFileLine &line)
{
    if (failed())
        return false;
    for (;;) {
        switch (parse(line)) {
        case Step::Line: return true;
        case Step::End:
        case Step::Failed: return false;
        case Step::More: readPiece(); break;
        }
    }
}

namespace {

CsvFile readAll(QIODevice &device)
{
    CsvFile file;
    CsvReader reader(device);
    CsvFileLine line;
    while (reader.next(line))
        file.lines.append(std::move(line));
    if (reader.failed()) {
        file.lines.clear();
        file.error = reader.error().text;
        file.errorLine = reader.error().line;
        file.errorColumn = reader.error().column;
    }
    return file;
}

} // namespace

CsvFile ParseCsv(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readAll(buffer);
}

CsvFile ReadCsvFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        CsvFile failed;
        failed.error = QStringLiteral("ファイル「%1」を読めません。（%2）").arg(fileName, f.errorString());
        return failed;
    }
    return readAll(f);
}
