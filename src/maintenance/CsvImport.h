#pragma once

#include "common/CsvReader.h"
#include "data/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The import of a comma-separated file (common/CsvReader.h) into one register, or of the national
// postal-code list into the address dictionary. The whole file is read and checked first: a file
// that cannot be read as it should (bytes, quotes, item counts, numbers, texts too long for their
// columns) is refused whole with the line and the field named, and nothing changes. Then every
// line that passes the register's rules is stored in one transaction, and the lines that do not
// (a missing or duplicate name, a bad code) are listed in the report.

// The targets in the window's order; the postal-code dictionary is the last.
enum class ImportTarget {
    ClsCusto, ClsSuppl, ClsFoods1, ClsFoods2, Storage, ClsMenu, ClsDish, HowToTo, SaleNote, SireNote,
    Employee, PricUnit, Customer, Supplier, FoodsPri, CostMast, ZipDic,
};
inline constexpr int ImportTargetCount = 17;

QStringList ImportTargetNames();
QString ImportTargetName(ImportTarget target);
// The labels of the target's fields in row order (empty for the dictionary, which has fixed
// columns).
QStringList ImportFieldLabels(ImportTarget target);
// The row (from 0) of the field that must be mapped; -1 for the dictionary.
int RequiredFieldRow(ImportTarget target);

// The column mapping: per target field (in row order) the file column (from 1) that feeds it; 0
// or less leaves the field unmapped.
using ImportMapping = QList<int>;

// True when the target's required field is mapped; else false with *label set to its label.
bool CheckRequiredColumns(ImportTarget target, const ImportMapping &mapping, QString *label);

struct ImportRequest {
    ImportTarget target = ImportTarget::ClsCusto;
    QString fileName;
    ImportMapping mapping;
    bool firstLineIsHeader = true; // ignored by the dictionary, which reads every line
    bool report = false;           // list the lines that were not taken
    bool foodTaxIncluded = false;  // a new food's price-includes-tax flag when unmapped
    bool goodsTaxIncluded = true;  // a new goods item's price-includes-tax flag when unmapped
    QDate today = QDate::currentDate();
};

struct ImportResult {
    bool ok = false;
    QString error;     // refused: what is wrong, with the line ("57行目：...")
    int errorLine = 0;
    int lines = 0;     // lines of the file, the header included
    int stored = 0;
    QStringList report; // the summary line first
};

// Progress: total lines once, then each line checked.
using ImportProgress = std::function<void(int done, int total)>;

// Checks the file whole, then stores it in one transaction. A database failure while storing
// raises DbError after the rollback.
ImportResult ImportRows(Db &db, const ImportRequest &request, const ImportProgress &progress = {});
// The same for lines already read.
ImportResult ImportLines(Db &db, const ImportRequest &request, const QList<CsvFileLine> &lines,
                         const ImportProgress &progress = {});

// The first five lines of a file, item by item, for the mapping grid; error set when the file
// cannot be read.
struct ImportPreview {
    QList<QStringList> lines;
    QString error;
};
ImportPreview PreviewFile(const QString &fileName);
