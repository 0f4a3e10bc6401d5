#pragma once

#include "widgets/ui/StringGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QRegularExpression>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <optional>

// What does not fit in a window as it is laid out now: fields that need more room than they get,
// a list wider than its viewport, a column title wider than its column (or the cells it is drawn
// over), and a date cut by its cell (a figure too wide is drawn narrower by the grid, never cut).

// The widest line of a column title, as the grid's font draws it.
inline int FitTitleWidth(const QWidget &view, const QString &title)
{
    int width = 0;
    for (const QString &line : title.split(u'\n'))
        width = std::max(width, view.fontMetrics().horizontalAdvance(line.trimmed()));
    return width;
}

// A date ("2026/11/30", "26/11/30", "2026/11").
inline bool FitIsDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{2,4}/\d{1,2}(/\d{1,2})?$)"));
    return pattern.match(text.trimmed()).hasMatch();
}

inline QStringList UnfitLists(QWidget *window)
{
    QStringList faults;
    // A page whose fields need more room than the window gives is cut off on the right.
    for (QWidget *page : window->findChildren<QWidget *>()) {
        if (!page->isVisibleTo(window) || !page->layout() || qobject_cast<QTableView *>(page->parentWidget()))
            continue;
        const int needed = page->minimumSizeHint().width();
        if (needed > page->width())
            faults << QStringLiteral("%1 %2: %3 wide in %4")
                          .arg(QString::fromLatin1(page->metaObject()->className()), page->objectName())
                          .arg(needed)
                          .arg(page->width());
    }
    for (QTableView *view : window->findChildren<QTableView *>()) {
        if (!view->isVisibleTo(window) || view->width() < 2)
            continue;
        QHeaderView *header = view->horizontalHeader();
        int needed = 0;
        for (int c = 0; c < header->count(); ++c)
            needed += view->isColumnHidden(c) ? 0 : header->sectionSize(c);
        const QString name = view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName();
        if (needed > view->viewport()->width())
            faults << QStringLiteral("%1: %2 wide in %3").arg(name).arg(needed).arg(view->viewport()->width());
        auto *grid = qobject_cast<StringGrid *>(view);
        for (int c = 0; c < header->count(); ++c) {
            if (view->isColumnHidden(c) || header->sectionSize(c) <= 1)
                continue;
            QString title;
            int room = header->sectionSize(c);
            if (grid) {
                // Dates of the rows: each whole in its cell (2 pixels in from each side).
                const std::optional<QFont> font = grid->columnSpec(c).font;
                const QFontMetrics metrics(font ? *font : grid->font());
                for (int r = grid->fixedRows(); r < grid->rowCount(); ++r) {
                    const QString shown = grid->fixedCellText(r, c);
                    if (!grid->cellText(r, c).isEmpty() && FitIsDate(shown) && metrics.horizontalAdvance(shown) + 4 > room)
                        faults << QStringLiteral("%1: \"%2\" in %3 px").arg(name, shown).arg(room);
                }
                if (grid->fixedRows() == 0)
                    continue;
                title = grid->cellText(0, c);
                for (int s = 1; s < grid->columnSpan(0, c); ++s)
                    room += grid->colWidth(c + s);
            } else if (!header->isHidden()) {
                title = view->model()->headerData(c, Qt::Horizontal).toString();
            }
            if (!title.isEmpty() && FitTitleWidth(*view, title) + 2 > room)
                faults << QStringLiteral("%1: title \"%2\" in %3 px").arg(name, title).arg(room);
        }
    }
    return faults;
}
