#pragma once

#include "data/Schema.h"

#include <QString>

// How a column stores its values, told alike for both engines' spelling of its type.
namespace backup {

// A column's storage as a short key that is the same for both engines' spelling of a type:
// v<n> text of n bytes, m text, s small integer, i integer, b big integer (money), f double,
// d date, t time, ts timestamp, l bytes.
QString storageKey(const QString &declared);
QString storageKey(const ColumnDef &c);
// Whether a column of the type holds whole numbers (a Boolean as 0 or 1, money as its count).
bool holdsInteger(ColType type);

// The affinity SQLite gives a column of the declared type, by its rules in their order.
enum class Affinity { Integer, Text, Blob, Real, Numeric };
Affinity affinityOf(const QString &declared);

} // namespace backup
