#pragma once

#include "ledger/ClosingSchedule.h"
#include "ledger/IssuedClosings.h"
#include "purchasing/SireClaimClosing.h"

#include <QDate>
#include <QString>

class Db;
class TPrevX;
struct FoundInfoRow;
struct PrintSettings;

// The payment statements the payment closing run issued to suppliers: listed, marked paid, undone
// and printed by the statements window, and listed by payment date in the payment schedule. The
// storage work is the shared one of issued closings (ledger/IssuedClosings.h) on the supplier side.

inline const ClosingRunSide &PaymentSide()
{
    return SupplierClosingSide();
}

inline const QString PaymentListReportName = QStringLiteral("普通紙Ａ４（支払一覧表）");
inline const QString PaymentStatementReportName = QStringLiteral("普通紙Ａ４（支払明細書）");
inline const QString PaymentScheduleReportName = QStringLiteral("普通紙Ａ４（支払予定表）");

// The payment list: the statements closed from `listStart` (the window's display period) and
// within the dialog's range, of one supplier or (supplierId 0) of all, thirty to a page on A4
// landscape. False, drawing nothing, when none lies in the range. Raises DbError.
bool PrintPaymentList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                      const QDate &listStart, qint64 supplierId, const QDate &today);

// The payment statement of one statement, addressed to its own supplier (read by the statement's
// SupplierID; an empty block when the supplier is gone). False when the statement is gone. Raises
// DbError.
bool PrintPaymentStatement(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                           qint64 statementId);

// The payment schedule: the supplier side of the closing schedule (ledger/ClosingSchedule.h).
QList<ScheduleRow> LoadPaymentSchedule(Db &db, const QDate &start, qint64 supplierId, bool withPaid);

// "普通紙Ａ４（支払予定表）" under "<未支払>" or "<支払済み含む>".
const ScheduleLayout &PaymentScheduleLayout();
bool PrintPaymentSchedule(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                          const QList<ScheduleRow> &rows, bool withPaid, const QDate &today);
