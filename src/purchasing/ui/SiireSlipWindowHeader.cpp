// The header of the purchase slip window: the supplier and its terms, the deal kind and tax mode
// with their rules, the four dates, the state word and the payment marks.
#include "purchasing/ui/SiireSlipWindow.h"

#include "common/ClosingDates.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "purchasing/PurchaseTerms.h"
#include "purchasing/ui/SiireSlipWindowParts.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

using namespace SiireSlipParts;

// Rebuilds the box from the register with the supplier ID as item data, so that a supplier is
// found and chosen by ID, not by the name shown. When the read fails the error is reported and the
// box holds only the names added up to then.
void TfmSiireSlip::fillSupplierBox()
{
    if (!db())
        return;
    const PageFill filling(*this);
    DB_SiireName->clear();
    try {
        // The ID as second key gives suppliers with the same number a fixed order.
        DbQuery q(*db(), QStringLiteral("SELECT ID, SupplierNo, SupplierName FROM Supplier ORDER BY SupplierNo COLLATE ja, ID"));
        q.exec();
        while (q.next())
            DB_SiireName->addItem(q.text(2), q.int64(0));
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // The box keeps showing the slip's supplier, not the first one it was filled with.
    DB_SiireName->setCurrentIndex(DB_SiireName->findData(m_edit.slip.head.SupplierID));
}

void TfmSiireSlip::showSupplierInBox()
{
    const qint64 id = m_edit.slip.head.SupplierID;
    // fillSupplierBox selects the slip's supplier itself, hence the early return. An ID that the
    // register no longer has ends there with index -1, an empty selection, and the register is
    // read again at the next call.
    if (id > 0 && DB_SiireName->findData(id) < 0) {
        fillSupplierBox(); // a supplier registered since the box was filled
        return;
    }
    const PageFill filling(*this);
    DB_SiireName->setCurrentIndex(DB_SiireName->findData(id));
}

// Empty for three cases alike: no database, an ID that is not positive, and an ID without a row.
// The register is read at each call, so changed terms count at once. Nothing is caught here, so a
// database exception reaches the caller.
std::optional<TfmSiireSlip::SupplierTerms> TfmSiireSlip::supplierTerms(qint64 id) const
{
    if (!db() || id <= 0)
        return std::nullopt;
    // The fields are taken by position below, so a column added in the middle shifts every index
    // after it.
    DbQuery q(*db(), QStringLiteral("SELECT ID, SupplierNo, SupplierName, Fix_0, Fix_1, Fix_2, Fix_3, Fix2Uses, Fix21, "
                                    "Fix22, Fix23, Taxjob, TaxFrac, eMail, Companny, Person, Title "
                                    "FROM Supplier WHERE ID = ?"));
    q.bind(0, id);
    if (!q.first())
        return std::nullopt;
    SupplierTerms t;
    // A null term becomes -1, which selects nothing when ChooseSupplier sets it as the index of
    // Fix_0 or Zei; as 0 it would pass for the first choice.
    auto orNone = [&](int c) { return q.isNull(c) ? -1 : q.integer(c); };
    t.ID = q.int64(0);
    t.SupplierNo = q.text(1);
    t.SupplierName = q.text(2);
    t.Fix_0 = orNone(3);
    // A null Fix_1, like a null Fix_3 below, counts as 31, not as the 0 that the struct starts
    // with.
    t.Fix_1 = q.isNull(4) ? 31 : q.integer(4);
    t.Fix_2 = q.integer(5);
    t.Fix_3 = q.isNull(6) ? 31 : q.integer(6);
    t.Fix2Uses = q.boolean(7);
    t.Fix21 = q.integer(8);
    t.Fix22 = q.integer(9);
    t.Fix23 = q.integer(10);
    t.Taxjob = orNone(11);
    t.TaxFrac = orNone(12);
    t.eMail = q.text(13);
    t.Companny = q.text(14);
    t.Person = q.text(15);
    t.Title = q.text(16);
    return t;
}

void TfmSiireSlip::showSlipStatus(const QString &card)
{
    const QColor colour = card == OnHold ? QColor(0, 64, 0) : card == Ordered ? QColor(128, 0, 128) : QColor(Qt::red);
    setLabel(ProsMsg, card, colour);
    // This only switches the button on. For any other state word it stays as it was.
    if (card == OnHold || card == Ordered)
        ePros->setEnabled(true);
}

// Joins two sources: the deal kind as it stands in the box, saved or not, and the statement rows
// of the slip as it was read. A slip without asRead skips the query and counts as being in no
// statement.
void TfmSiireSlip::showPaymentState()
{
    const int deal = Fix_0->currentIndex();
    bool inStatement = false, paid = false;
    if (db() && m_edit.asRead) {
        try {
            // An aggregate without GROUP BY gives one row even when nothing matches, and MAX is
            // then null. So null means in no statement, 0 in a statement but unpaid, 1 paid. Two
            // rows with MoutFlg 0 and 1 give 1.
            DbQuery q(*db(), QStringLiteral("SELECT MAX(CASE WHEN M.MoutFlg <> 0 THEN 1 ELSE 0 END) FROM BuysClDel D "
                                            "JOIN BuysClMat M ON D.ID = M.ID WHERE D.Card = '1' AND D.CardID = ?"));
            q.bind(0, m_edit.asRead->int64(QStringLiteral("ID")));
            if (q.first() && !q.isNull(0)) {
                inStatement = true;
                paid = q.integer(0) != 0;
            }
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    const QColor green(0, 64, 0);
    bool headerOn = true;
    if (deal == 0) {
        setLabel(ProsMsg01, QStringLiteral("現金"), green);
        setLabel(ProsMsg02, QStringLiteral("出金"), Qt::red);
    } else if (deal == 1 || deal == 2) {
        setLabel(ProsMsg01, QStringLiteral("買掛"), green);
        if (!inStatement) {
            setLabel(ProsMsg02, QStringLiteral("未発行"), green);
        } else if (paid) {
            setLabel(ProsMsg02, QStringLiteral("支払"), Qt::red);
            headerOn = false;
        } else {
            setLabel(ProsMsg02, QStringLiteral("締切"), QColor(255, 0, 255));
            headerOn = false;
        }
    } else {
        ProsMsg01->clear();
        ProsMsg02->clear();
    }
    // Disabling the panel disables every box in it, the state button included, while the line grid
    // lies outside it. A credit slip that is in a statement therefore keeps its supplier, dates
    // and terms.
    HeaderPanel->setEnabled(headerOn);
}

void TfmSiireSlip::showTotalsCaptions()
{
    const int mode = Zei->currentIndex();
    SireGrid2->setColumnTitle(4, PurchaseTotalCaption(mode));
    SireGrid2->setColumnTitle(5, PurchaseTaxCaption(mode));
    // With tax on the statement, or with no mode chosen, the slip has no tax figure of its own, so
    // dashes stand in the figures row. This method never puts a figure back.
    if (mode != PurchaseTaxMode::Included && mode != PurchaseTaxMode::PerSlip)
        SireGrid2->setCellText(1, 5, QStringLiteral("---"));
}

void TfmSiireSlip::showSupplierTerms()
{
    const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
    if (!t)
        return;
    setStatusText(SlipSupplierTermsText(t->Fix_0, t->Fix_1, t->Fix_2, t->Fix_3, t->Taxjob, t->TaxFrac));
}

// Index 0 (cash) opens neither date, 1 only the payment date, 2 both; the indexes are the item
// order set in buildUi.
void TfmSiireSlip::enableClosingDates()
{
    const int deal = Fix_0->currentIndex();
    SimeDate->setEnabled(deal == 2);
    SihaDate->setEnabled(deal == 1 || deal == 2);
}

// The rule shared by a change of supplier, deal kind, order date or arrival date. It settles the
// tax mode, then the dates, then the marks, but works out no figures: the callers run RecalcSlip
// afterwards.
void TfmSiireSlip::applyDealKindRule(bool warnCash)
{
    if (Fix_0->currentIndex() == PurchaseDealKind::Cash && Zei->currentIndex() == PurchaseTaxMode::OnStatement) {
        if (warnCash)
            ShowWarning(QStringLiteral("取引区分が「現金仕入」の場合は税抜(伝票計)になります。"));
        const PageFill filling(*this);
        Zei->setCurrentIndex(PurchaseTaxMode::PerSlip);
    }
    markEdited();
    const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
    if (t) {
        // The present dates go in as starting values, and the boxes are written only when the
        // calculation reports success. The deal kind comes from the box, not from the supplier's
        // own Fix_0, so a choice made for this slip counts.
        QDate closing = SimeDate->date();
        QDate due = SihaDate->date();
        if (CalcClosingDates(t->Fix2Uses, Fix_0->currentIndex(), t->Fix_1, SiireDate->date(), t->Fix_2, t->Fix_3,
                             t->Fix21, t->Fix22, t->Fix23, closing, due)) {
            const PageFill filling(*this);
            SimeDate->setDate(closing);
            SihaDate->setDate(due);
        }
    }
    showPaymentState();
    enableClosingDates();
}

void TfmSiireSlip::ChooseSupplier(qint64 supplierId)
{
    if (m_readOnly)
        return;
    const std::optional<SupplierTerms> t = supplierTerms(supplierId);
    if (!t)
        return;
    // The ID goes into the slip head before anything else, because the box, the terms text, the
    // repricing and the date rule below all read the supplier from there.
    m_edit.slip.head.SupplierID = t->ID;
    {
        const PageFill filling(*this);
        SuppCode->setText(t->SupplierNo);
        showSupplierInBox();
        Fix_0->setCurrentIndex(t->Fix_0);
        Zei->setCurrentIndex(t->Taxjob);
    }
    // The prices follow the chosen supplier's tax mode: with no lines yet that is simply the basis
    // of what will be entered; lines already priced in another mode are repriced when the user agrees.
    if (!hasLines())
        m_pricingMode = Zei->currentIndex();
    else
        repriceForTaxMode(Zei->currentIndex());
    showSupplierTerms();
    SireGrid1->setCurrentCell(1, cCode);
    markEdited();
    // Runs after the supplier's own terms are in the boxes, since it may turn cash with tax on the
    // statement into tax per slip. The captions below then read the final mode.
    applyDealKindRule(true);
    showTotalsCaptions();
    openFoodList();
    RecalcSlip();
}

// Changes only the two price columns; the amounts and totals follow with the caller's RecalcSlip.
// The question is not put for a slip without lines.
void TfmSiireSlip::repriceForTaxMode(int mode)
{
    if (!hasLines() || !AskPurchaseRepriceOnTaxChange(mode, m_pricingMode) || !db())
        return;
    try {
        QList<SireDetlRow> lines = gatherLines();
        QList<int> ids;
        for (const SireDetlRow &l : lines)
            ids << l.FoodsID;
        const PurchaseTaxContext ctx = PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, mode, SimeDate->date());
        RepriceLines(lines, ctx, LoadFoodPrices(*db(), ids));
        for (const SireDetlRow &l : lines) {
            // ItemNo serves as the grid row, so the lines must keep the numbers that gatherLines
            // gave them.
            SireGrid1->setCellText(l.ItemNo, cPrice, moneyText(l.Price));
            SireGrid1->setCellText(l.ItemNo, cNetPrice, moneyText(l.JunPrice));
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

void TfmSiireSlip::ChooseDealKind(int dealKind)
{
    if (m_readOnly || m_showing)
        return;
    {
        const PageFill filling(*this);
        Fix_0->setCurrentIndex(dealKind);
    }
    applyDealKindRule(true);
    RecalcSlip();
}

void TfmSiireSlip::ChooseTaxMode(int taxMode)
{
    if (m_showing)
        return;
    if (m_readOnly) {
        // The user's pick already stands in the box, so the slip's stored mode is put back.
        const PageFill filling(*this);
        Zei->setCurrentIndex(m_edit.slip.head.Taxjob);
        return;
    }
    int mode = taxMode;
    // Settled on the local value first, so that the box and the repricing both get the corrected
    // mode.
    if (Fix_0->currentIndex() == PurchaseDealKind::Cash && mode == PurchaseTaxMode::OnStatement) {
        ShowWarning(QStringLiteral("取引区分が「現金仕入」の場合は税抜(伝票計)になります。"));
        mode = PurchaseTaxMode::PerSlip;
    }
    {
        const PageFill filling(*this);
        Zei->setCurrentIndex(mode);
    }
    markEdited();
    repriceForTaxMode(mode);
    showSupplierTerms();
    showTotalsCaptions();
    RecalcSlip();
}

void TfmSiireSlip::ChangeOrderDate(const QDate &date)
{
    if (m_readOnly)
        return;
    {
        const PageFill filling(*this);
        HachuDate->setDate(date);
        // The arrival never lies before the order: with arrival on the 8th, an order date of the
        // 10th moves the arrival to the 10th. ChangeArrivalDate keeps the same rule by moving the
        // order date back.
        if (SiireDate->date() < date)
            SiireDate->setDate(date);
    }
    applyDealKindRule(true);
    RecalcSlip();
}

void TfmSiireSlip::ChangeArrivalDate(const QDate &date)
{
    if (m_readOnly)
        return;
    {
        const PageFill filling(*this);
        SiireDate->setDate(date);
        if (HachuDate->date() > date)
            HachuDate->setDate(date);
    }
    applyDealKindRule(true);
    RecalcSlip();
}

// Leaves applyDealKindRule out on purpose of order: that would work the closing date out again
// from the arrival date and overwrite the one just entered.
void TfmSiireSlip::ChangeClosingDate(const QDate &date)
{
    if (m_readOnly)
        return;
    const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
    {
        const PageFill filling(*this);
        SimeDate->setDate(date);
        if (t) {
            // Only the due date of the result is used; the calculated closing date is dropped so
            // that the entered one stands.
            QDate closing = date;
            QDate due = SihaDate->date();
            if (CalcClosingDates(t->Fix2Uses, Fix_0->currentIndex(), t->Fix_1, date, t->Fix_2, t->Fix_3, t->Fix21,
                                 t->Fix22, t->Fix23, closing, due))
                SihaDate->setDate(due);
        }
    }
    markEdited();
    RecalcSlip();
}

void TfmSiireSlip::ToggleSupplierBoxes()
{
    // With the panel disabled, isEnabled() of the name box is false too and would say nothing
    // about its own lock.
    if (m_readOnly || !HeaderPanel->isEnabled())
        return;
    const bool on = !DB_SiireName->isEnabled();
    DB_SiireName->setEnabled(on);
    SuppCode->setEnabled(on);
}
