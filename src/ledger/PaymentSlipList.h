#pragma once

#include "ledger/PaymentSlip.h"

class TPrevX;
struct PrintSettings;
struct FoundInfoRow;

// The list report of payment slips, the same on both sides but for its words: A4 landscape, 30
// rows a page, the slips dated from `from` through `to` (both included) by date and number.
struct PaymentListWords {
    QString reportName;     // "普通紙Ａ４（入金伝票一覧表）": the job title
    QString heading;        // "入金伝票一覧表"
    QString dateCaption;    // "入金日"
    QString partnerCaption; // "得意先名"
    QString sumCaption;     // "入金合計"
};

// False, drawing nothing, when no slip lies in the range. Raises DbError.
bool PrintPaymentSlipList(Db &db, const PaymentSlipSide &side, const PaymentListWords &words, TPrevX &canvas,
                          const PrintSettings &settings, const FoundInfoRow &company, const QDate &from,
                          const QDate &to, const QDate &today = QDate::currentDate());
