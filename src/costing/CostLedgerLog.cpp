#include "costing/CostLedgerLog.h"

#include "common/Cp932.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

QString CostLedgerLogPath(const QString &folder)
{
    return QDir(folder).filePath(QString::fromUtf16(CostLedgerLogName));
}

void SaveCostLedgerLog(const QStringList &lines, const QString &folder)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += EncodeCp932(line) + "\r\n";
    const QString path = CostLedgerLogPath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("ログファイルを保存できません: %1\n%2").arg(path, file.errorString()).toStdString());
}

QString LoadCostLedgerLog(const QString &folder)
{
    const QString path = CostLedgerLogPath(folder);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("ファイルを開けません: %1\n%2").arg(path, file.errorString()).toStdString());
    return DecodeCp932(file.readAll());
}
