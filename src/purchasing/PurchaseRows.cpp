#include "purchasing/PurchaseRows.h"

PurchaseTotals SireMastRow::totals() const
{
    PurchaseTotals t;
    t.Henpin = Henpin;
    t.Waribiki = Waribiki;
    t.Total = Total;
    t.Tax = Tax;
    t.SumTotal = SumTotal;
    t.JunTotal = JunTotal;
    t.DNumber = DNumber;
    t.KNumber = KNumber;
    t.SumPrice1 = SumPrice1;
    t.SumPrice2 = SumPrice2;
    t.SumPrice3 = SumPrice3;
    t.Tax1 = Tax1;
    t.Tax2 = Tax2;
    return t;
}

void SireMastRow::setTotals(const PurchaseTotals &t)
{
    Henpin = t.Henpin;
    Waribiki = t.Waribiki;
    Total = t.Total;
    Tax = t.Tax;
    SumTotal = t.SumTotal;
    JunTotal = t.JunTotal;
    DNumber = t.DNumber;
    KNumber = t.KNumber;
    SumPrice1 = t.SumPrice1;
    SumPrice2 = t.SumPrice2;
    SumPrice3 = t.SumPrice3;
    Tax1 = t.Tax1;
    Tax2 = t.Tax2;
}
