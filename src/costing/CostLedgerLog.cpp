#include "costing/CostLedgerLog.h"

#include "common/Cp932.h"
#include "common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>

#include <stdexcept>

namespace {

// The log in code page 932. A log of a large update holds tens of thousands of lines of mostly
// ASCII digits: ASCII passes through as it is and every other character is encoded once.
QByteArray encodeLog(const QStringList &lines)
{
    QHash<char32_t, QByteArray> encoded;
    char32_t lastKey = 0;
    QByteArray last;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += 2 * line.size() + 2; // at most two bytes a character
    QByteArray bytes(size, Qt::Uninitialized);
    char *out = bytes.data();
    for (const QString &line : lines) {
        const QChar *p = line.constData();
        const QChar *end = p + line.size();
        while (p < end) {
            const char16_t u = p->unicode();
            if (u < 0x80) {
                *out++ = char(u);
                ++p;
                continue;
            }
            const qsizetype n = QChar::isHighSurrogate(u) && p + 1 < end && p[1].isLowSurrogate() ? 2 : 1;
            const char32_t key = n == 2 ? QChar::surrogateToUcs4(p[0], p[1]) : char32_t(u);
            if (key != lastKey || last.isNull()) {
                auto it = encoded.find(key);
                if (it == encoded.end())
                    it = encoded.insert(key, EncodeCp932(QStringView(p, n)));
                lastKey = key;
                last = *it;
            }
            out = std::copy(last.cbegin(), last.cend(), out);
            p += n;
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

} // namespace

QString CostLedgerLogPath(const QString &folder)
{
    return QDir(folder).filePath(QString::fromUtf16(CostLedgerLogName));
}

void SaveCostLedgerLog(const QStringList &lines, const QString &folder)
{
    const QByteArray bytes = encodeLog(lines);
    const QString path = CostLedgerLogPath(folder);
    // A first run may find no documents folder yet: it is made, so that the log is kept.
    QDir().mkpath(folder);
    // The older log stays whole until the new one has reached the disk.
    SafeFileWriter file(path);
    if (!file.open() || !file.write(bytes) || !file.commit())
        throw std::runtime_error(QStringLiteral("ログファイルを保存できません: %1\n%2").arg(path, file.reason()).toStdString());
}

QString LoadCostLedgerLog(const QString &folder)
{
    const QString path = CostLedgerLogPath(folder);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("ファイルを開けません: %1\n%2").arg(path, file.errorString()).toStdString());
    return DecodeCp932(file.readAll());
}
