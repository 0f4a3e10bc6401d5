#pragma once

#include "common/Currency.h"
#include "common/Periods.h"
#include "print/ListReport.h"

#include <QDate>
#include <QString>

#include <vector>

class Db;
struct ClosingRunSide;

// The notes received from customers and handed to suppliers: the payment lines whose method is a
// note (401 to 415), by due date, of one side (a ClosingRunSide names the payment tables).

struct NoteRow {
    QDate TegataDate; // due date
    QDate payDate;    // MInnDate / MOutDate
    QString partnerName;
    QString HowtoName;
    QString TegataNo;
    Currency Money;
};

// The notes due within the period (both days included), of one partner or (0) of all, by due
// date, payment date, slip and line. Raises DbError.
std::vector<NoteRow> QueryNotes(Db &db, const ClosingRunSide &side, const DateRange &period, qint64 partnerId);
Currency NotesTotal(const std::vector<NoteRow> &rows);

// The first period of a notes list from its "ViewDate" setting: the period code's range; a code
// for which GetPresetPeriod computes none (0, 100) gives today to today.
DateRange NotesFirstPeriod(int viewDate, int fiscalStartMonth, const QDate &today);

// What the two notes reports name differently.
struct NotesReportTexts {
    QString reportName; // the job title
    QString title;      // "受取手形一覧表"
    QString payTitle;   // "入金日"
    QString partyTitle; // "得意先"
    QString methodTitle; // "入金内容"
    QString pageFormat = QStringLiteral("Page:%3d/%3d");
    QPoint pageAt{1580, 128};
};
ListReport NotesReportLayout(const NotesReportTexts &texts, const std::vector<NoteRow> &rows, const QString &storeNo,
                             const QString &storeName, const DateRange &period, const QDate &today);
