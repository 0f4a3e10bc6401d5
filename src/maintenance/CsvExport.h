#pragma once

#include "data/Db.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The export of one register or one kind of slip to a comma-separated file (common/CsvWriter.h):
// each kind is one fixed query whose columns carry Japanese header names; the file holds the
// chosen columns in the chosen order, one line per row, rows in the order of the kind's number or
// code, then line.

// How a column's value is written.
enum class ExportValue {
    Text,
    Integer,
    Float,    // the shortest text that reads back the same
    Money,    // exact, from the count of ten-thousandths
    Boolean,  // "True" / "False"
    Date,     // "yyyy/MM/dd"
    Time,     // "HH:mm:ss"; 0:00:00 is empty
    NoteDate, // a date where the zero date 1899/12/30 is empty
    Coded,    // a code written as the text of its list; a code outside the list is empty
};

struct ExportColumn {
    QString header;
    QString expression; // SQL over the kind's source
    ExportValue value = ExportValue::Text;
    QStringList codes;  // Coded: the text of code 0, 1, ...
};

struct ExportKind {
    QString name;           // "得意先台帳"
    QString source;         // FROM and its joins
    QString where;          // a fixed condition, or empty
    QString periodColumn;   // the slip kinds: the date the period picks by; empty otherwise
    QString orderBy;
    std::vector<ExportColumn> columns;
    bool hasPeriod() const { return !periodColumn.isEmpty(); }
};

// The 22 kinds in the dialog's order.
const std::vector<ExportKind> &ExportKinds();
QStringList ExportKindNames();
// The kind of this name, or nullptr.
const ExportKind *FindExportKind(const QString &name);

// The header names of a kind's columns in query order (every column is chosen at first).
QStringList LoadFieldNames(const ExportKind &kind);
// The number of rows the kind's query gives for the period.
int OpenKindQuery(Db &db, const ExportKind &kind, const QDate &start, const QDate &end);

// The file name the export writes: the typed name with its extension replaced by ".csv" (a name
// without one gets ".csv"); empty for an empty name.
QString CsvExportFileName(const QString &typed);

struct ExportRequest {
    QString kind;
    QDate start;
    QDate end;
    QStringList fields; // header names, in the order they are written
    bool header = true;
    QString fileName;   // as typed; written as CsvExportFileName gives it
};

enum class ExportOutcome { Written, NoData, Failed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    qint64 rows = 0;
    QString fileName; // the file written
    QString error;    // Failed: what went wrong
};

// Progress: the step's row count once (total) and then each row written (done).
using ExportProgress = std::function<void(qint64 done, qint64 total)>;

// Writes the file: the rows go to a temporary file beside it that replaces the file only when
// every row is written, so a failure leaves the old file as it was. No rows: no file at all.
// std::invalid_argument for an unknown kind or field (a programming error).
ExportResult WriteExportFile(Db &db, const ExportRequest &request, const ExportProgress &progress = {});
