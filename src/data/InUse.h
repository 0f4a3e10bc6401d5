#pragma once

#include "data/Db.h"

#include <QList>
#include <QString>
#include <QVariant>

// Which rows refer to a value (a customer's ID, a class code): before a code is changed or a row
// deleted, the caller names the columns that may hold it.

// A column of a table of the schema description that may hold the value.
struct Reference {
    QString table;
    QString column;
};

// A reference that holds the value, with its number of rows.
struct Use {
    QString table;
    QString column;
    qint64 count = 0;
};

// The references that hold the value, in the order given, each counted by one COUNT with the value
// bound (as the column holds it; a NULL value is held by nothing). An empty list means "not in
// use". A failing query raises DbError, never an empty list; a table or column that the schema
// does not describe, or a value its column cannot hold, raises std::invalid_argument.
QList<Use> FindUses(Db &db, const QList<Reference> &references, const QVariant &value);
