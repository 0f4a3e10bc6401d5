#pragma once

// Slips, invoices and payment statements of the tax worksheet tests, written straight into their
// tables as the slip windows and the closing runs leave them. Amounts in yen.

#include "common/Currency.h"
#include "data/DbQuery.h"

#include <QDate>
#include <QString>

struct TaxBook {
    Db &db;

    static Currency yen(qint64 v) { return Currency::fromYen(v); }

    void company(int startMonth, const QDate &taxDate, int rounding = 0, int category = 3)
    {
        DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StartMonth = ?, TaxDate = ?, Beam1End = ?, FreeInt = ?, "
                                   "StoreNo = ?, StoreName = ?"))
            .bind(0, startMonth)
            .bind(1, taxDate)
            .bind(2, rounding)
            .bind(3, category)
            .bind(4, QStringLiteral("0012"))
            .bind(5, QStringLiteral("割烹みなと"))
            .exec();
    }

    qint64 customer(const QString &name)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES (?, ?) RETURNING ID"));
        q.bind(0, name.left(10)).bind(1, name);
        return q.first() ? q.int64(0) : 0;
    }

    qint64 supplier(const QString &name)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES (?, ?) RETURNING ID"));
        q.bind(0, name.left(10)).bind(1, name);
        return q.first() ? q.int64(0) : 0;
    }

    // A slip header with its bases and taxes. fix 0 cash, 1 credit; mode the slip's tax mode.
    struct Slip {
        qint64 partner = 0;
        QDate date;
        QDate closing; // the slip date when invalid
        QDate due;
        int fix = 0;
        int mode = 0;
        qint64 base1 = 0;
        qint64 base2 = 0;
        qint64 base3 = 0;
        qint64 tax1 = 0;
        qint64 tax2 = 0;
        QString card = QStringLiteral("入荷"); // purchase slips
    };

    qint64 sale(const Slip &s)
    {
        const qint64 sum = s.base1 + s.base2 + s.base3;
        const qint64 tax = s.mode == 1 ? s.tax1 + s.tax2 : 0;
        DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, Card, CustomerID, SalesDate, Fix_0, TaxJob, SimeDate, "
                                     "SihaDate, SumTotal, Tax, Total, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2) "
                                     "VALUES (1, '売上', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
        q.bind(0, s.partner).bind(1, s.date).bind(2, s.fix).bind(3, s.mode);
        q.bind(4, s.closing.isValid() ? s.closing : s.date).bind(5, s.due.isValid() ? s.due : s.date);
        q.bind(6, yen(sum)).bind(7, yen(s.mode == 0 ? s.tax1 + s.tax2 : tax)).bind(8, yen(sum + tax));
        q.bind(9, yen(s.base1)).bind(10, yen(s.base2)).bind(11, yen(s.base3)).bind(12, yen(s.tax1)).bind(13, yen(s.tax2));
        return q.first() ? q.int64(0) : 0;
    }

    qint64 purchase(const Slip &s)
    {
        const qint64 sum = s.base1 + s.base2 + s.base3;
        const qint64 tax = s.mode == 1 ? s.tax1 + s.tax2 : 0;
        DbQuery q(db, QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SiireDate, Fix_0, Taxjob, SimeDate, "
                                     "SihaDate, SumTotal, Tax, Total, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2) "
                                     "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
        q.bind(0, s.card).bind(1, s.partner).bind(2, s.date).bind(3, s.fix).bind(4, s.mode);
        q.bind(5, s.closing.isValid() ? s.closing : s.date).bind(6, s.due.isValid() ? s.due : s.date);
        q.bind(7, yen(sum)).bind(8, yen(s.mode == 0 ? s.tax1 + s.tax2 : tax)).bind(9, yen(sum + tax));
        q.bind(10, yen(s.base1)).bind(11, yen(s.base2)).bind(12, yen(s.base3)).bind(13, yen(s.tax1)).bind(14, yen(s.tax2));
        return q.first() ? q.int64(0) : 0;
    }

    // A slip line with its own taxation class (sales: the goods number; purchases: the food).
    void saleLine(qint64 slip, int itemNo, qint64 goodsNo, qint64 subTotal, const QString &taxation)
    {
        DbQuery(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, GoodsNo, Number, Price, SubTotal, Taxation) "
                                   "VALUES (?, ?, ?, 1, ?, ?, ?)"))
            .bind(0, slip).bind(1, itemNo).bind(2, goodsNo).bind(3, yen(subTotal)).bind(4, yen(subTotal)).bind(5, taxation)
            .exec();
    }

    void purchaseLine(qint64 slip, int itemNo, qint64 foodsId, qint64 subTotal, const QString &taxation)
    {
        DbQuery(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal, Taxation) "
                                   "VALUES (?, ?, ?, 1, ?, ?, ?)"))
            .bind(0, slip).bind(1, itemNo).bind(2, foodsId).bind(3, yen(subTotal)).bind(4, yen(subTotal)).bind(5, taxation)
            .exec();
    }

    // An issued invoice (sales) or payment statement (purchases) with its total.
    qint64 closing(bool sales, qint64 partner, const QDate &closingDate, const QDate &due, qint64 price, qint64 tax)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2, SimeDate, SihaDate, ZenClaim, Kurikosi, ConPrice, ConTax, ConTotal, "
                                     "ConClaim) VALUES (?, ?, ?, 0, 0, ?, ?, ?, ?) RETURNING ID")
                          .arg(sales ? QStringLiteral("SaleClMat") : QStringLiteral("BuysClMat"),
                               sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID")));
        q.bind(0, partner).bind(1, closingDate).bind(2, due).bind(3, yen(price)).bind(4, yen(tax));
        q.bind(5, yen(price + tax)).bind(6, yen(price + tax));
        return q.first() ? q.int64(0) : 0;
    }

    // A line of an invoice or statement: a slip line (item number up to 8999) or a tax line.
    void closingLine(bool sales, qint64 closingId, const QDate &date, qint64 slipId, int itemNo, qint64 code,
                     qint64 price, qint64 subTotal)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (ID, Date, Card, CardID, ItemNo, CardNo, %2, Number, Price, SubTotal) "
                                     "VALUES (?, ?, ?, ?, ?, 1, ?, 1, ?, ?)")
                          .arg(sales ? QStringLiteral("SaleClDel") : QStringLiteral("BuysClDel"),
                               sales ? QStringLiteral("GoodsNo") : QStringLiteral("FoodsID")));
        q.bind(0, closingId).bind(1, date).bind(2, itemNo <= 8999 ? QStringLiteral("1") : QStringLiteral("2"));
        q.bind(3, slipId).bind(4, itemNo).bind(5, code).bind(6, yen(price)).bind(7, yen(subTotal));
        q.exec();
    }
};

// The hand-worked book of the fiscal year 2024: sales and purchases cash and credit, one
// purchase order and one credit slip whose closing is still open.
struct RevisedBook {
    qint64 cash = 0, invoiced = 0, contained = 0, shop = 0, grocer = 0;
};

inline RevisedBook revisedBook(TaxBook &b)
{
    RevisedBook ids;
    ids.cash = b.customer(QStringLiteral("現金客"));
    ids.invoiced = b.customer(QStringLiteral("青葉商店"));
    ids.contained = b.customer(QStringLiteral("白樺食堂"));
    ids.shop = b.supplier(QStringLiteral("港水産"));
    ids.grocer = b.supplier(QStringLiteral("山田青果"));

    // Cash sale of 10-05, tax per slip: 3,000 + 300 at 10 %, 1,000 + 80 at 8 %, 200 non-taxable.
    b.sale({ids.cash, QDate(2024, 10, 5), {}, {}, 0, 1, 3000, 1000, 200, 300, 80});
    // Credit sale with tax on the invoice, closed 11-30: the invoice's tax lines hold the rates.
    const qint64 s2 = b.sale({ids.invoiced, QDate(2024, 11, 10), QDate(2024, 11, 30), QDate(2024, 12, 31), 1, 2, 1000, 1000});
    const qint64 i2 = b.closing(true, ids.invoiced, QDate(2024, 11, 30), QDate(2024, 12, 31), 2000, 180);
    b.closingLine(true, i2, QDate(2024, 11, 10), s2, 1, 11, 1000, 1000);
    b.closingLine(true, i2, QDate(2024, 11, 10), s2, 2, 12, 1000, 1000);
    b.closingLine(true, i2, QDate(2024, 11, 30), 0, 9202, 0, 1000, 100);
    b.closingLine(true, i2, QDate(2024, 11, 30), 0, 9203, 0, 1000, 80);
    // Credit sale with contained tax, closed 12-31.
    const qint64 s3 = b.sale({ids.contained, QDate(2024, 12, 3), QDate(2024, 12, 31), QDate(2025, 1, 31), 1, 0, 0, 1080, 0, 0, 80});
    const qint64 i3 = b.closing(true, ids.contained, QDate(2024, 12, 31), QDate(2025, 1, 31), 1080, 0);
    b.closingLine(true, i3, QDate(2024, 12, 3), s3, 1, 13, 1080, 1080);
    b.closingLine(true, i3, QDate(2024, 12, 31), 0, 9103, 0, 1080, 80);
    // A credit slip whose group has no invoice yet: nothing of it counts.
    b.sale({ids.invoiced, QDate(2025, 1, 8), QDate(2025, 1, 31), QDate(2025, 2, 28), 1, 1, 0, 0, 500});

    // The same cash slip received, and an order that was never received.
    b.purchase({ids.shop, QDate(2024, 10, 5), {}, {}, 0, 1, 3000, 1000, 200, 300, 80});
    b.purchase({ids.shop, QDate(2024, 10, 6), {}, {}, 0, 0, 5000, 0, 0, 0, 0, QStringLiteral("発注")});
    // A received credit slip and its statement of 11-20.
    const qint64 p2 = b.purchase({ids.grocer, QDate(2024, 11, 2), QDate(2024, 11, 20), QDate(2024, 12, 10), 1, 1, 3000, 1000, 200, 300, 80});
    const qint64 st = b.closing(false, ids.grocer, QDate(2024, 11, 20), QDate(2024, 12, 10), 4200, 380);
    b.closingLine(false, st, QDate(2024, 11, 2), p2, 1, 7, 4200, 4200);
    b.closingLine(false, st, QDate(2024, 11, 20), 0, 9112, 0, 3000, 300);
    b.closingLine(false, st, QDate(2024, 11, 20), 0, 9113, 0, 1000, 80);
    // An order on credit is no purchase either.
    b.purchase({ids.grocer, QDate(2024, 11, 3), QDate(2024, 11, 20), QDate(2024, 12, 10), 1, 1, 9000, 0, 0, 900, 0,
                QStringLiteral("発注")});
    return ids;
}

