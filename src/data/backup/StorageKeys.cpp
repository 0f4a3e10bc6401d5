/*
 * Reduces column types to short keys, so that a type declared in a catalogue can be compared with
 * one from the schema. One storageKey reads the declared text, the other maps a ColType, and equal
 * keys mean the two are stored alike. affinityOf works apart from them, on declared text alone.
 */
#include "data/backup/StorageKeys.h"

#include <QRegularExpression>

namespace backup {

QString storageKey(const QString &declared)
{
    // The tests below run from narrower to wider: bigint must be caught before the plain int test,
    // and timestamp and datetime before time and date, whose prefixes they share.
    const QString t = declared.trimmed().toLower();
    // Takes the first number after a parenthesis: character varying(40) gives v40, while a char
    // type without a length gives m.
    static const QRegularExpression lengthRx(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = lengthRx.match(t);
    if (t.contains(u"char"))
        return m.hasMatch() ? u'v' + m.captured(1) : QStringLiteral("m");
    if (t.contains(u"text") || t.contains(u"clob"))
        return QStringLiteral("m");
    if (t.startsWith(u"smallint") || t == u"int2" || t.contains(u"bool"))
        return QStringLiteral("s");
    if (t.startsWith(u"bigint") || t == u"int8")
        return QStringLiteral("b");
    if (t.contains(u"int"))
        return QStringLiteral("i");
    if (t.contains(u"real") || t.contains(u"floa") || t.contains(u"doub") || t.contains(u"numeric") || t.contains(u"decimal"))
        return QStringLiteral("f");
    if (t.startsWith(u"timestamp") || t.contains(u"datetime"))
        return QStringLiteral("ts");
    if (t.startsWith(u"time"))
        return QStringLiteral("t");
    if (t.startsWith(u"date"))
        return QStringLiteral("d");
    if (t.contains(u"blob") || t.contains(u"bytea"))
        return QStringLiteral("l");
    // An unrecognised type is part of its own key, so it matches only the same spelling.
    return QStringLiteral("x:") + t;
}

QString storageKey(const ColumnDef &c)
{
    switch (c.type) {
    case ColType::VarChar: return u'v' + QString::number(c.length);
    case ColType::Memo: return QStringLiteral("m");
    case ColType::Boolean:
    case ColType::SmallInt: return QStringLiteral("s");
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId: return QStringLiteral("i");
    case ColType::Money:
    case ColType::Decimal: return QStringLiteral("b");
    case ColType::Float: return QStringLiteral("f");
    case ColType::Date: return QStringLiteral("d");
    case ColType::Time: return QStringLiteral("t");
    case ColType::Timestamp: return QStringLiteral("ts");
    case ColType::Blob:
    case ColType::Graphic: return QStringLiteral("l");
    }
    // Reached only by a value outside the cases; no declared type gives an empty key, so it
    // matches none.
    return QString();
}

bool holdsInteger(ColType type)
{
    switch (type) {
    case ColType::Boolean:
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId:
    case ColType::Money:
    case ColType::Decimal: return true;
    default: return false;
    }
}

Affinity affinityOf(const QString &declared)
{
    // INT is looked for first, so FLOATING POINT gets Integer; DECIMAL(10,2) matches nothing and
    // falls through to Numeric.
    const QString t = declared.toUpper();
    if (t.contains(u"INT"))
        return Affinity::Integer;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return Affinity::Text;
    if (t.contains(u"BLOB") || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return Affinity::Real;
    return Affinity::Numeric;
}

} // namespace backup
