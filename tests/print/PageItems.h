#pragma once

// Readable forms of display-list items for comparisons in the print tests.

#include "print/PrevX.h"

#include <QStringList>

inline QString DescribeItem(const PageItem &item)
{
    auto pt = [](const QPoint &p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); };
    switch (item.kind) {
    case PageItemKind::Text:
        return QStringLiteral("text %1 %2").arg(pt(item.from), item.text);
    case PageItemKind::Line:
        return QStringLiteral("line %1-%2 w%3").arg(pt(item.from), pt(item.to)).arg(item.pen.Width);
    case PageItemKind::Rectangle:
        return QStringLiteral("rect %1-%2 w%3").arg(pt(item.from), pt(item.to)).arg(item.pen.Width);
    case PageItemKind::Fill:
        return QStringLiteral("fill %1-%2 %3").arg(pt(item.from), pt(item.to), item.brush.Color.name());
    case PageItemKind::Picture:
        return QStringLiteral("picture %1-%2").arg(pt(item.from), pt(item.to));
    }
    return {};
}

inline QStringList DescribePage(const TPrevPage &page)
{
    QStringList out;
    for (const PageItem &item : page.items)
        out << DescribeItem(item);
    return out;
}

// The texts of a page, in drawing order.
inline QStringList PageTexts(const TPrevPage &page)
{
    QStringList out;
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text)
            out << item.text;
    return out;
}

// The first text item whose text is `text`, or nullptr.
inline const PageItem *FindText(const TPrevPage &page, const QString &text)
{
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text && item.text == text)
            return &item;
    return nullptr;
}
