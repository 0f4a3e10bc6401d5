#include "common/CsvReader.h"

#include "common/Cp932.h"

#include <QFile>

#include <algorithm>

namespace {

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }
// Blanks and control characters other than the line ends.
bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= u' ' && !isLineEnd(c); }

CsvFile failure(int line, const QString &what)
{
    CsvFile f;
    f.errorLine = line;
    f.error = QStringLiteral("%1行目：%2").arg(line).arg(what);
    return f;
}

} // namespace

CsvFile ParseCsv(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        return failure(int(bytes.left(nul).count('\n')) + 1, QStringLiteral("NUL文字があります。"));
    qsizetype bad = 0;
    const std::optional<QString> decoded = DecodeCp932Strict(bytes, &bad);
    if (!decoded)
        return failure(int(bytes.left(bad).count('\n')) + 1,
                       QStringLiteral("シフトJISとして読めないバイト（0x%1）があります。")
                           .arg(uchar(bytes[bad]), 2, 16, QLatin1Char('0'))
                           .toUpper()
                           .replace(QStringLiteral("0X"), QStringLiteral("0x")));
    const QString &text = *decoded;
    const qsizetype n = text.size();
    CsvFile file;
    int line = 1;
    qsizetype i = 0;
    auto endLine = [&]() {
        if (i < n && text[i] == u'\r')
            ++i;
        if (i < n && text[i] == u'\n')
            ++i;
        ++line;
    };
    qsizetype width = 0; // the items of the line before: most lines of a file have as many
    while (i < n) {
        CsvFileLine record;
        record.line = line;
        record.items.reserve(width);
        while (i < n && isBlank(text[i]))
            ++i;
        while (i < n && !isLineEnd(text[i])) {
            if (text[i] == u'"') {
                const int startLine = line;
                ++i;
                QString item;
                qsizetype runStart = i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text[i];
                    if (c == u'"') {
                        item += QStringView(text).mid(runStart, i - runStart);
                        if (i + 1 < n && text[i + 1] == u'"') {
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
                if (!closed)
                    return failure(startLine, QStringLiteral("引用符（\"）が閉じていません。"));
                // A closing quote ends the item: anything but a separator after it means the
                // quotes do not pair as the writer meant (a quote left open further up).
                qsizetype after = i;
                while (after < n && isBlank(text[after]))
                    ++after;
                if (after < n && text[after] != u',' && !isLineEnd(text[after]))
                    return failure(startLine, QStringLiteral("引用符（\"）の対応が正しくありません。"));
                record.items.append(item);
            } else {
                const qsizetype start = i;
                while (i < n && text[i].unicode() > u' ' && text[i] != u',')
                    ++i;
                record.items.append(text.mid(start, i - start));
            }
            while (i < n && isBlank(text[i]))
                ++i;
            if (i < n && text[i] == u',') {
                ++i;
                if (i == n || isLineEnd(text[i]))
                    record.items.append(QString());
                while (i < n && isBlank(text[i]))
                    ++i;
            }
        }
        if (i < n)
            endLine();
        width = std::max(width, record.items.size());
        file.lines.append(std::move(record));
    }
    return file;
}

CsvFile ReadCsvFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        CsvFile failed;
        failed.error = QStringLiteral("ファイル「%1」を読めません。（%2）").arg(fileName, f.errorString());
        return failed;
    }
    return ParseCsv(f.readAll());
}
