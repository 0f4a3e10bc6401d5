#include "masters/EditSession.h"

QString EditStateWord(EditState state, bool readOnly)
{
    if (readOnly)
        return QStringLiteral("参照");
    switch (state) {
    case EditState::Insert: return QStringLiteral("新規");
    case EditState::Edit: return QStringLiteral("変更");
    case EditState::Browse: break;
    }
    return QString();
}
