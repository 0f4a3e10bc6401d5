#pragma once

#include "common/CsvReader.h"
#include "data/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The import of a comma-separated file (common/CsvReader.h) into one register, or of the national
// postal-code list into the address dictionary. The file is read, checked and stored a piece at a
// time inside one transaction, so that a file of any size takes little memory: a file that cannot
// be read as it should (bytes, quotes, item counts, numbers, dates, flags, texts that none of a
// field's choices or none of a register's names is, texts too long for their columns) is refused
// whole with the line, the column and the field named, and nothing changes. The lines that the
// register's rules pass over (a missing or duplicate name, a bad code of a code list) are listed
// in the report.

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
    // The file is read, checked and written this many bytes at a time.
    qsizetype pieceBytes = CsvReader::DefaultPieceBytes;
};

struct ImportResult {
    bool ok = false;
    QString error;     // refused: what is wrong, with the line and the column ("57行目：...（桁3）")
    int errorLine = 0;
    int errorColumn = 0; // the file's column to blame (from 1), 0 when no one column is
    int lines = 0;     // lines of the file, the header included
    int stored = 0;
    QStringList report; // the summary line first
};

// "<lines> 件中 <stored>件のデータを取り込みました。": the report's first line.
QString ImportCountText(const ImportResult &result);

// Progress: the file's lines once (0, total), then the line reached, now and then, and (total,
// total) at the end.
using ImportProgress = std::function<void(int done, int total)>;

// Reads, checks and stores the file a piece at a time, all in one transaction: a refused line
// rolls back everything stored before it. A database failure while storing raises DbError after
// the rollback.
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
