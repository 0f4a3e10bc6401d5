/*
 * Gives the status word for an edit state, where read-only overrides the state, and reads code
 * lists from statements that must select the code first and the name second.
 */
#include "masters/EditSession.h"

#include "data/DbQuery.h"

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

std::vector<CodeChoice> ReadCodeChoices(Db &db, const QString &sql)
{
    std::vector<CodeChoice> out;
    DbQuery q(db, sql);
    q.exec();
    while (q.next())
        out.push_back({q.text(0), q.text(1)});
    return out;
}
