#pragma once

#include "common/Currency.h"
#include "ledger/Closing.h"

#include <QDate>
#include <QList>
#include <QString>

class Db;

// The balance rule of partner accounts, one for both sides (a ClosingRunSide names the tables):
//
//   opening before a date = the partner's opening balance (FirstClaim)
//                         + credit slips dated before it (deal kind `Fix_0` <> 0)
//                         + invoice-time tax of closings whose closing date lies before it
//                           (closing lines 9201, and 9222 of closings made by schema 1.x)
//                         - payments dated before it;
//   in a period           debit  = credit slips + invoice-time tax by closing date (+ cash slips)
//                         credit = payments (+ cash slips)
//   where cash slips (`Fix_0` = 0) count on both sides, and only when asked for; so the balance
//   opening + debit - credit never depends on them, and the opening of a period equals the balance
//   of any period that ends the day before it.
//
// The side's slip condition applies everywhere: only received (入荷) purchase slips are purchases.
// Per-rate closing tax lines (9202, 9203) are never read: they split the 9201 line.

struct PartnerBalance {
    qint64 partnerId = 0;
    QString name;
    Currency opening;
    Currency debit;
    Currency credit;
    Currency balance() const { return opening + debit - credit; }
};

struct BalancePeriod {
    QDate from;
    QDate to;              // a period whose start lies after its end is empty
    bool withCash = false; // cash slips on both sides
};

// One row per registered partner (by partner number, then ID), with the sums of the period;
// movements of partners no longer registered are left out. Raises DbError.
QList<PartnerBalance> PartnerBalances(Db &db, const ClosingRunSide &side, const BalancePeriod &period);
// The same for one partner; a partner that is not registered gives a row of zeros with ID 0.
PartnerBalance PartnerBalanceOf(Db &db, const ClosingRunSide &side, qint64 partnerId, const BalancePeriod &period);
