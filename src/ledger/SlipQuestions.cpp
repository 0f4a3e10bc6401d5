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

bool SlipDateAccepted(const QString &caption, const QDate &date, bool required)
{
    if (!date.isValid()) {
        if (!required)
            return true;
        ShowWarning(caption + QStringLiteral("を入力して下さい。"));
        return false;
    }
    if (date < FirstSlipDate || date > LastSlipDate) {
        ShowWarning(caption + QStringLiteral("は1900/01/01から9999/12/31までの日付で入力して下さい。"));
        return false;
    }
    return true;
}
