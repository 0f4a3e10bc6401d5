#pragma once

#include "common/Currency.h"
#include "ledger/Closing.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Db;
class TPrevX;
struct FoundInfoRow;
struct PrintSettings;

// The schedule of the issued closings still to collect (invoices of customers) or to pay
// (statements of suppliers), by due date: one query and one print for both sides, a
// ClosingRunSide naming the tables and columns.

// One row of a schedule.
struct ScheduleRow {
    qint64 ID = 0;
    qint64 partnerId = 0;
    QDate SihaDate; // due date
    QDate SimeDate; // closing date
    QString partnerName;
    Currency ZenClaim;
    Currency payments; // ConInMoney / ConMoney
    Currency ConTotal;
    Currency ConClaim;
    bool done = false; // collected / paid (a closing never marked counts as not done)
    QString method;    // the class word of the partner's usual method, empty for 300 to 399 or unnamed
};
// Every member moves as its bytes: a growing list moves its rows by reallocating its block rather
// than by moving each into a new one.
Q_DECLARE_TYPEINFO(ScheduleRow, Q_RELOCATABLE_TYPE);

// The closings not yet collected (paid) whatever their closing date, so that an overdue one stays
// listed, and with `withDone` the done ones closed from `start` (invalid: no bound) as well; of one
// partner or (0) of all; by due date, partner, closing date and ID. Raises DbError.
QList<ScheduleRow> LoadClosingSchedule(Db &db, const ClosingRunSide &side, const QDate &start, qint64 partnerId,
                                       bool withDone);

// What a side's schedule report says.
struct ScheduleLayout {
    QString reportName;  // "普通紙Ａ４（回収予定表）": the job title
    QString title;       // "回収予定表"
    QString pendingMark; // "<未回収>"
    QString withDoneMark; // "<回収済み含む>"
    QString allPartners; // "全得意先", written after the mark; empty: nothing written
    QString onePartner;  // "指定得意先"
    QStringList captions; // the nine column titles
};

// The schedule's rows, forty to a page on A4 portrait. False without rows.
bool PrintClosingSchedule(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                          const ScheduleLayout &layout, const QList<ScheduleRow> &rows, bool withDone,
                          bool allPartners, const QDate &today);
