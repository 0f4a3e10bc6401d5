/*
 * Lays the sheets of a search out as clickable panels inside a scroll area. rebuild() makes one
 * frame per sheet and stores the sheet's list index in the frame's "row" property; highlight() and
 * the event filter read it back, so the caller's list must keep its order until the next rebuild.
 * The column count used is remembered, and needsRebuild() compares it with what the present width
 * would hold. Clicks only leave as signals: which sheet is current is decided by the receiver.
 */
#include "costing/ui/CostSheetListPage.h"

#include "common/Conversions.h"
#include "costing/CostFormulas.h"
#include "costing/ui/CostSheetFigures.h"
#include "data/DbError.h"
#include "data/DbQuery.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include <algorithm>

namespace {

constexpr int PanelWidth = 456;
// The panel width plus the layout's spacing of 4, so the three numbers belong together.
constexpr int PanelStep = 460;

// Maps the first column of the query to the second. A code that comes twice keeps the name read
// last.
QHash<QString, QString> codeNames(Db &db, const QString &sql)
{
    QHash<QString, QString> names;
    DbQuery q(db, sql);
    q.exec();
    while (q.next())
        names.insert(q.text(0), q.text(1));
    return names;
}

} // namespace

CostSheetListPage::CostSheetListPage(QWidget *owner) : QObject(owner), m_owner(owner)
{
    // Made without a parent, so whoever places area() in a window becomes its owner; the area in
    // turn owns m_panel through setWidget().
    m_area = new QScrollArea;
    m_area->setObjectName(QStringLiteral("ListArea"));
    m_area->setWidgetResizable(true);
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("ListPanel"));
    m_layout = new QGridLayout(m_panel);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_layout->setSpacing(4);
    m_area->setWidget(m_panel);
}

int CostSheetListPage::fittingColumns() const
{
    // A viewport 1100 wide holds 2 columns. One 300 wide gives 0, raised to 1, which also keeps
    // rebuild() from dividing by zero.
    return std::max(1, m_area->viewport()->width() / PanelStep);
}

bool CostSheetListPage::needsRebuild() const
{
    return m_columns != fittingColumns();
}

void CostSheetListPage::rebuild(const std::vector<CostSheet> &list, Db *db, int codeMode, int amountDecimals,
                                const TaxCalendar &calendar)
{
    // Deleting a frame also takes it out of m_layout and deletes the labels inside it.
    for (QFrame *f : m_panels)
        delete f;
    m_panels.clear();
    const int columns = fittingColumns();
    m_columns = columns;
    // Any mode but 0 shows the sheet's code in place of its number.
    const int code = std::clamp(codeMode, 0, 2);
    const QDate today = QDate::currentDate();
    QHash<QString, QString> classes, divisions;
    if (db) {
        // If the first query fails both maps stay empty; if only the second fails, the class names
        // are still shown.
        try {
            classes = codeNames(*db, QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu"));
            divisions = codeNames(*db, QStringLiteral("SELECT KubunNo, KubunName FROM ClsDish"));
        } catch (const DbError &) {
            // names that cannot be read are shown empty
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CostSheet &s = list[i];
        auto *f = new QFrame(m_panel);
        f->setObjectName(QStringLiteral("SheetPanel"));
        f->setFrameShape(QFrame::StyledPanel);
        f->setFixedSize(PanelWidth, 84);
        f->setAutoFillBackground(true);
        f->setProperty("row", int(i));
        f->installEventFilter(this);
        auto *g = new QGridLayout(f);
        g->setContentsMargins(4, 2, 4, 2);
        g->setHorizontalSpacing(6);
        g->setVerticalSpacing(0);
        auto *pic = new QLabel(f);
        pic->setFixedSize(76, 76);
        pic->setScaledContents(true);
        pic->setFrameShape(QFrame::Box);
        pic->setPixmap(CostThumbnail(s.Bmp));
        g->addWidget(pic, 0, 0, 4, 1);
        const SheetPriceFields fields = CalcSheetFields(s, calendar, today);
        const auto text = [f](const QString &t) {
            auto *l = new QLabel(t, f);
            // The mouse goes through the text to the frame, which is where the event filter
            // listens.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            return l;
        };
        g->addWidget(text((code == 0 ? QStringLiteral("ID：") + QString::number(s.CostNo) : QStringLiteral("CODE：") + s.GoodsCode)), 0, 1);
        g->addWidget(text(QStringLiteral("商品名：") + s.CostName), 0, 2, 1, 2);
        g->addWidget(text(QStringLiteral("販売価格：") + CostMoneyText(s.Price, 0) + QStringLiteral(" 円")), 1, 1);
        g->addWidget(text(QStringLiteral("登録日：") + ShortDateText(s.TourokuDate)), 1, 2);
        g->addWidget(text(QStringLiteral("分　類：") + classes.value(s.BunruiNo)), 2, 1);
        g->addWidget(text(QStringLiteral("区　分：") + divisions.value(s.KubunNo)), 2, 2);
        // A negative number of decimals means none is set and counts as 0.
        g->addWidget(text(QStringLiteral("材料原価：") + CostMoneyText(s.Genka, std::max(0, amountDecimals)) + QStringLiteral(" 円")), 3, 1);
        g->addWidget(text(QStringLiteral("原 価 率：") + CostRateText(fields.GenkaRate)), 3, 2);
        // Fills row by row: with 2 columns, sheet 5 lands in grid row 2, column 1.
        m_layout->addWidget(f, int(i) / columns, int(i) % columns);
        m_panels.push_back(f);
    }
}

void CostSheetListPage::highlight(int row)
{
    // All panels are coloured again, so the one that was current loses its mark; a row of -1
    // leaves none marked.
    for (QFrame *f : m_panels) {
        QPalette p = f->palette();
        const bool current = f->property("row").toInt() == row;
        p.setColor(QPalette::Window, current ? QColor(0xcc, 0xe0, 0xff) : m_owner->palette().color(QPalette::Window));
        f->setPalette(p);
    }
    if (row >= 0 && row < int(m_panels.size()))
        m_area->ensureWidgetVisible(m_panels[std::size_t(row)]);
}

bool CostSheetListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *panel = qobject_cast<QFrame *>(watched); panel && panel->objectName() == u"SheetPanel") {
        if (event->type() == QEvent::MouseButtonPress) {
            emit rowClicked(panel->property("row").toInt());
            return true;
        }
        // Qt delivers a plain press before the double-click, so rowClicked has already gone out
        // for this row.
        if (event->type() == QEvent::MouseButtonDblClick) {
            emit rowDoubleClicked(panel->property("row").toInt());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
