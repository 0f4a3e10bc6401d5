#pragma once

#include <QString>

// The supplier's terms as the purchase slip shows them in the status bar: "仕入先登録情報：" with
// the deal kind (and for closing payment the closing day, the payment month and day), the tax mode
// and the tax rounding. -1 stands for a term not set.
QString SlipSupplierTermsText(int dealKind, int closingDay, int payMonth, int payDay, int taxMode, int taxRounding);
