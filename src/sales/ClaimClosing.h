#pragma once

#include "ledger/Closing.h"

// The invoice closing of customers (`SaleClMat`, `SaleClDel`): the closing engine of the ledger
// with the sales tables and the invoice's words.
const ClosingRunSide &CustomerClosingSide();
