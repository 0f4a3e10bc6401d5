#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class Db;

// Small reads of the registers that windows use as guards and fill-ins. Database errors (no
// connection, a missing table) raise DbError.

// True when a recipe line of another cost sheet uses the sheet as a component (lines of food,
// kind 1, that carry the same number do not count). Guards deleting a cost sheet or goods item.
bool IsCostUsedAsPart(Db &db, int costNo);

// True when a sales slip line sells the goods item. Guards deleting a goods item.
bool IsCostSold(Db &db, int costNo);

// The date of the last stock-take; an invalid date when there is none.
QDate GetLastAdjuDate(Db &db);
// Its statement, for a subquery of a statement that reads more.
QString LastAdjuDateSelect();

struct ZipAddress {
    QString pref; // prefecture (Address0)
    QString city; // city and town (Address1 followed by Address2; a missing part counts as empty)
};
// The address of a postal code as typed ("123-4567", "123-45" is looked up as "1234500"), or
// nothing when the dictionary lacks it.
std::optional<ZipAddress> LookupZipCode(Db &db, const QString &zip);

// The unit words of the register in its order; nothing when the database has no unit register.
std::optional<QStringList> FillUnitNames(Db &db);
