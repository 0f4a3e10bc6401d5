#pragma once

#include "ledger/IssuedClosings.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Db;
class TPrevX;
struct FoundInfoRow;
struct PrintSettings;

// The two printed forms both sides make of their issued closings: the list of closings (A4
// landscape, thirty to a page) and the statement of one closing as sent to the partner (A4
// portrait, twenty-nine lines to a page, the amounts on page 1 and "-----" after).

// What differs between the invoice list and the payment list.
struct ClosingListLayout {
    QString reportName;  // the canvas title
    QString title;       // "請求一覧表"
    QStringList captions; // the nine column captions
};

// Draws the closings in the order given; False, drawing nothing, without any.
bool DrawClosingList(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                     const ClosingListLayout &layout, const QList<IssuedClosing> &closings, const QDate &today);

// The list of the side's closings closed from `listStart` (the window's display period) and within
// the dialog's range, of one partner or (partnerId 0) of all. False, drawing nothing, when none lies
// in the range. Raises DbError.
bool PrintClosingList(Db &db, const ClosingRunSide &side, const ClosingListLayout &layout, TPrevX &canvas,
                      const PrintSettings &settings, const FoundInfoRow &company, const QDate &listStart,
                      qint64 partnerId, const QDate &today);

// The partner a statement is addressed to (all empty when the partner is gone).
struct StatementParty {
    QString name;
    QString Title;
    QString ZipCode;
    QString Address0;
    QString Address1;
    QString Address2;
    QString Companny;
    QString Person;
    QString Tel;
};

// What differs between the invoice statement and the payment statement.
struct ClosingStatementLayout {
    QString reportName;
    QString title;          // "請　求　書"
    int titleLeft = 1028;   // the title is centred from here to 1800
    QStringList amountCaptions; // the seven amounts
    QString storeNameFormat = QStringLiteral("%-40.40s");
    bool invoiceTexts = false; // the greeting, the bank lines and the registration number
};

// Draws the statement of one closing with its lines (the carry-forward line is left out: its
// amount stands in the amounts box). Always draws at least one page.
void DrawClosingStatement(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                          const ClosingStatementLayout &layout, const StatementParty &party,
                          const IssuedClosing &closing, const QList<ClosingRunLine> &lines);

// Who a side's statement goes to, by the closing's partner.
using StatementPartyOf = std::function<StatementParty(Db &db, qint64 partnerId)>;

// The statement of the side's closing `closingId` with its lines, addressed to partyOf(its partner).
// False, drawing nothing, when the closing is gone. Raises DbError.
bool PrintClosingStatement(Db &db, const ClosingRunSide &side, const ClosingStatementLayout &layout, TPrevX &canvas,
                           const PrintSettings &settings, const FoundInfoRow &company, qint64 closingId,
                           const StatementPartyOf &partyOf);
