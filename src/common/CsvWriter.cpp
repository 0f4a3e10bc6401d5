#include "common/CsvWriter.h"

#include "common/Cp932.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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

QString CsvLine(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u',';
        line += CsvField(fields[i]);
    }
    return line;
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
    QString text = CsvLine(titles) + QStringLiteral("\r\n");
    for (const QStringList &row : rows)
        text += CsvLine(row) + QStringLiteral("\r\n");
    return EncodeCp932(text);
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
    const QByteArray bytes = table.encode();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("ファイル「%1」に書き込めませんでした。\n%2").arg(QDir::toNativeSeparators(path), reason);
    }
    return {};
}
