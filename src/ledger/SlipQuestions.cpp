/*
 * Both checks show their own message before returning false, so a caller need only stop.
 */
#include "ledger/SlipQuestions.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/TypedDate.h"

bool AsksToDeleteSlip(bool hasStoredSlip)
{
    if (!hasStoredSlip) {
        ShowWarning(QStringLiteral("削除する伝票はありません。"));
        return false;
    }
    // Any answer but Yes keeps the slip.
    return ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("伝票を削除します。よろしいですか？"))
           == MsgAnswer::Yes;
}

bool SlipDateAccepted(const QString &caption, const QDate &date, bool required)
{
    if (!date.isValid()) {
        // An optional date left empty passes here, before the range test.
        if (!required)
            return true;
        ShowWarning(caption + QStringLiteral("を入力して下さい。"));
        return false;
    }
    // Both limits are themselves accepted.
    if (date < EarliestDate || date > LatestDate) {
        ShowWarning(caption + QStringLiteral("は%1から%2までの日付で入力して下さい。")
                                  .arg(ShortDateText(EarliestDate), ShortDateText(LatestDate)));
        return false;
    }
    return true;
}
