#pragma once

// The question every slip's delete asks first: without a stored slip "削除する伝票はありません。"
// (warning) and false; else "伝票を削除します。よろしいですか？" (Yes/No), true for Yes.
bool AsksToDeleteSlip(bool hasStoredSlip);
