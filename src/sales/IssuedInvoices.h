#pragma once

#include "ledger/IssuedClosings.h"
#include "sales/ClaimClosing.h"

#include <QDate>
#include <QString>

#include <optional>

class Db;
class TPrevX;
struct FoundInfoRow;
struct PrintSettings;

// The invoices the closing run issued to customers: listed, marked collected, cancelled and printed
// by the issued-invoices window. The storage work is the shared one of issued closings
// (ledger/IssuedClosings.h) on the customer side.

inline const ClosingRunSide &InvoiceSide()
{
    return CustomerClosingSide();
}

inline const QString InvoiceListReportName = QStringLiteral("普通紙Ａ４（請求一覧表）");
inline const QString InvoiceStatementReportName = QStringLiteral("普通紙Ａ４（請求明細書）");

// The bill-to customer recorded for a customer (Customer.ClaimCustID); nothing when the customer
// is not in the register or has none. Raises DbError.
std::optional<qint64> FindBillToCustomer(Db &db, qint64 customerId);

// Who an invoice is addressed to.
struct InvoiceAddressee {
    QString CustomerName;
    QString Companny;
    QString Person;
    QString Title;
    QString ZipCode;
    QString Address0;
    QString Address1;
    QString Address2;
    QString Tel;
};
// The customer's bill-to customer when one is recorded and still in the register, else the
// customer; an empty block when the customer itself is gone (an invoice keeps no name of its own).
// Raises DbError.
InvoiceAddressee LoadInvoiceAddressee(Db &db, qint64 customerId);

// "2019年10月31日締切分": the heading of an invoice's detail.
QString InvoiceClosingHeading(const QDate &closingDate);

// The invoice list "普通紙Ａ４（請求一覧表）": the invoices closed from `listStart` (the window's
// display period) and within the dialog's range, of one customer or (customerId 0) of all, thirty
// to a page on A4 landscape. False, drawing nothing, when none lies in the range. Raises DbError.
bool PrintInvoiceList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                      const QDate &listStart, qint64 customerId, const QDate &today);

// The invoice statement "普通紙Ａ４（請求明細書）" of one invoice: addressed to the bill-to customer,
// the amounts on page 1, twenty-nine lines to a page on A4 portrait. False when the invoice is gone.
// Raises DbError.
bool PrintInvoiceStatement(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                           qint64 invoiceId);
