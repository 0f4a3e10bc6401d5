#pragma once

#include <QList>

// A window's list of register rows (partners, codes) is read when the window opens; a row
// registered in another window or seat since then is not in it. Looking up a typed code in such a
// list goes through this: the first item `match` takes, and when none does, `readAgain` reads the
// list again from the database (it refills `items`) and the lookup runs once more. Null when the
// register holds no such item either.
template <typename Item, typename Match, typename ReadAgain>
const Item *FindOrReadAgain(const QList<Item> &items, Match match, ReadAgain readAgain)
{
    const auto find = [&]() -> const Item * {
        for (const Item &item : items)
            if (match(item))
                return &item;
        return nullptr;
    };
    if (const Item *found = find())
        return found;
    readAgain();
    return find();
}
