#include "ledger/SlipQuestions.h"

#include "common/Messages.h"

bool AsksToDeleteSlip(bool hasStoredSlip)
{
    if (!hasStoredSlip) {
        ShowWarning(QStringLiteral("削除する伝票はありません。"));
        return false;
    }
    return ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("伝票を削除します。よろしいですか？"))
           == MsgAnswer::Yes;
}
