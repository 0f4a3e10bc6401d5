#pragma once

#include "ledger/Closing.h"

// The payment closing of suppliers (`BuysClMat`, `BuysClDel`): the closing engine of the ledger with
// the received purchase slips, the supplier payments and the payment statement's words.
const ClosingRunSide &SupplierClosingSide();
