/*
 * Builds the sales side of a test database. Shop inserts customers and goods with plain SQL, while
 * sales slips and receipts pass through SaveSlip and SaveDepoSlip and so meet the same rules as
 * real ones. A test takes IDs from Shop first, builds lines from them and passes these to
 * saveSale(), or gives a customer ID to receiptOf() or saveReceipt().
 */
#pragma once

// Customers, goods, sales slips and receipts for the tests of payment slips and invoice closings,
// stored through the services themselves.

#include "LedgerFixture.h"
#include "TestDatabase.h"

#include "common/Tax.h"
#include "data/DbQuery.h"
#include "sales/ClaimClosing.h"
#include "sales/DepoSlip.h"
#include "sales/SalesSlip.h"

namespace account {

using namespace ledgerfix;

struct Shop : Books {
    explicit Shop(Db &db) : Books{db, CustomerClosingSide()} {}

    qint64 customer(const char *firstClaim = "0", int taxFrac = 0, const QString &name = {})
    {
        // Shared by every Shop in the process, so numbers go on rising from one database to the
        // next; a test should not expect its first customer to be C1.
        static int no = 0;
        const int n = ++no;
        DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Taxjob, TaxFrac, "
                                     "FirstClaim) VALUES (?, ?, 2, 31, 1, ?, ?) RETURNING ID"));
        q.bind(0, QStringLiteral("C%1").arg(n))
            .bind(1, name.isEmpty() ? QStringLiteral("得意先%1").arg(n) : name)
            .bind(2, taxFrac)
            .bind(3, yen(firstClaim));
        return q.first() ? q.int64(0) : 0;
    }
    int goods(const QString &name, const QString &taxation)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, TaxFlg, Taxation, GoodsNo, Unit) "
                                     "VALUES (?, 0, ?, ?, 0, ?) RETURNING CostNo"));
        q.bind(0, name).bind(1, false).bind(2, taxation).bind(3, QStringLiteral("皿"));
        return q.first() ? q.integer(0) : 0;
    }
};

inline SaleDetlRow line(int itemNo, int costNo, const QString &taxation, const char *price, double quantity)
{
    SaleDetlRow l;
    l.ItemNo = itemNo;
    l.CostNo = costNo;
    // Shifted by 1000 to differ from CostNo, so a mix-up of the two shows: CostNo 5 gives 1005.
    l.GoodsNo = costNo + 1000;
    l.Taxation = taxation;
    l.Price = yen(price);
    l.JunPrice = yen(price);
    l.Number = quantity;
    return l;
}

// A credit slip of the customer with its figures worked out as the window does, stored; its ID.
inline qint64 saveSale(Db &db, qint64 customerId, int taxMode, const QDate &sales, const QDate &closing,
                       QList<SaleDetlRow> lines, const QDate &due = {})
{
    SalesSlipEdit edit;
    SaleMastRow &h = edit.slip.head;
    h.CustomerID = customerId;
    h.SalesDate = sales;
    h.SimeDate = closing;
    // Without a due date the slip falls due a month after closing; addMonths() keeps to the
    // month's end, so 2024-10-31 gives 2024-11-30.
    h.SihaDate = due.isValid() ? due : closing.addMonths(1);
    h.Fix_0 = 2;
    h.TaxJob = taxMode;
    edit.slip.lines = std::move(lines);
    // Works on edit.slip.lines because the parameter has just been moved from; the totals must be
    // set before saving.
    h.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(db, customerId, taxMode, closing)));
    return SaveSlip(db, edit) ? edit.slip.head.ID : 0;
}

// The worked slip: 定食 1000 x 3 (課税), 弁当 500 x 2 (軽８％) in row 3, 券 200 x 1 (非課税) in row 4.
inline qint64 saveWorkedSlip(Shop &shop, qint64 customerId, int taxMode, const QDate &sales, const QDate &closing)
{
    const int a = shop.goods(QStringLiteral("定食"), Standard);
    const int b = shop.goods(QStringLiteral("弁当"), Reduced);
    const int d = shop.goods(QStringLiteral("券"), Exempt);
    // Row 2 is left out, so the item numbers have a gap. The amounts are 3000, 1000 and 200.
    return saveSale(shop.db, customerId, taxMode, sales, closing,
                    {line(1, a, Standard, "1000", 3), line(3, b, Reduced, "500", 2), line(4, d, Exempt, "200", 1)});
}

inline PaymentLine payLine(const QString &code, const QString &amount, const QString &noteNo = {},
                           const QString &due = {})
{
    return PaymentLine{code, amount, noteNo, due};
}

inline PaymentSlipEdit receiptOf(qint64 customerId, const QDate &date, QList<PaymentLine> rows)
{
    // Returned unsaved, so a test can still change it before storing.
    PaymentSlipEdit edit;
    edit.slip.partnerId = customerId;
    edit.slip.date = date;
    edit.slip.rows = std::move(rows);
    return edit;
}

// A receipt of one cash line; its ID (0 when refused).
inline qint64 saveReceipt(Db &db, qint64 customerId, const QDate &date, const char *amount)
{
    PaymentSlipEdit edit = receiptOf(customerId, date, {payLine(QStringLiteral("101"), QString::fromLatin1(amount))});
    return SaveDepoSlip(db, edit) ? edit.slip.ID : 0;
}

} // namespace account
