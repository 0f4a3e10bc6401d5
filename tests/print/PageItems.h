#pragma once

// Readable forms of display-list items for comparisons in the print tests.

#include "print/PagePlayback.h"
#include "print/PrevX.h"

#include <QStringList>

#include <algorithm>
#include <vector>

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

// The texts of a page whose top stands at y, as "x text", left to right.
inline QStringList TextsAtRow(const TPrevPage &page, int y)
{
    std::vector<const PageItem *> found;
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text && item.from.y() == y)
            found.push_back(&item);
    std::stable_sort(found.begin(), found.end(), [](auto *a, auto *b) { return a->from.x() < b->from.x(); });
    QStringList out;
    for (const PageItem *item : found)
        out << QStringLiteral("%1 %2").arg(item->from.x()).arg(item->text);
    return out;
}

// How many text items read exactly `text`.
inline int CountText(const TPrevPage &page, const QString &text)
{
    return int(std::count_if(page.items.begin(), page.items.end(),
                             [&](const PageItem &i) { return i.kind == PageItemKind::Text && i.text == text; }));
}
