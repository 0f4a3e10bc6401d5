#pragma once

#include <QHeaderView>

class StringGrid;

// The fixed cells of the string grid: the fixed rows over the scrolling columns (spans join
// cells), the fixed columns beside the scrolling rows, and the corner where both meet. Each draws
// through StringGrid::paintFixedCell.

class FixedRowsHeader : public QHeaderView {
public:
    explicit FixedRowsHeader(StringGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override;

private:
    StringGrid *m_grid;
};

class FixedColsHeader : public QHeaderView {
public:
    explicit FixedColsHeader(StringGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override;

private:
    StringGrid *m_grid;
};

class GridCorner : public QWidget {
public:
    explicit GridCorner(StringGrid *grid);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    StringGrid *m_grid;
};
