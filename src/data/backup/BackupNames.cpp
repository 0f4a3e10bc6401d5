/*
 * Sorts out which names from a backup file may be used, and puts names and the metadata table's
 * name into forms ready for SQL text.
 */
#include "data/backup/BackupNames.h"

#include "data/Schema.h"

#include <QRegularExpression>

namespace backup {

bool plainIdentifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

bool reservedTableName(const QString &name)
{
    // Lowered first, so that "SchemaInfo" and "SCHEMAINFO" are caught alike.
    const QString lower = name.toLower();
    return lower == QStringLiteral("schemainfo") || lower == QStringLiteral("backupinfo") || lower == QStringLiteral("dbidentity")
        || lower.startsWith(u"sqlite_");
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString quotedStoredName(const QString &name)
{
    // A quote inside the name is doubled, or it would end the name early: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString schemaInfoName()
{
    return QString::fromUtf16(SchemaInfoTable);
}

} // namespace backup
