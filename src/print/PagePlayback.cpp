/*
 * Replays recorded display lists through QPainter and writes whole documents as PDF. WritePdf
 * opens the output file, sets up the writer and calls PlayPage once per sheet; PlayPage maps
 * device units onto the target rectangle, and PlayItems then draws each item in those units. Text
 * takes its own path through PlayText, which adds a second scale from reference-font pixels to
 * device units. In WritePdf the order matters: painting has to end before the file is committed.
 */
#include "print/PagePlayback.h"

#include "common/SafeFileWriter.h"
#include "print/PageFonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// One unit of pen width is one dot at 600 dpi: 254 / 600 device units.
constexpr double PenUnit = 254.0 / 600.0;

QPen ToQPen(const TPen &pen)
{
    if (pen.Style == TPenStyle::psClear)
        return QPen(Qt::NoPen);
    QPen p(pen.Color);
    // Width 3 becomes 3 * 254 / 600 = 1.27 units and scales with the page. Zero or less becomes a
    // cosmetic pen, which ignores the painter's scale and stays one output pixel thin.
    p.setWidthF(pen.Width <= 0 ? 0.0 : pen.Width * PenUnit);
    p.setCosmetic(pen.Width <= 0);
    switch (pen.Style) {
    case TPenStyle::psDash: p.setStyle(Qt::DashLine); break;
    case TPenStyle::psDot: p.setStyle(Qt::DotLine); break;
    case TPenStyle::psDashDot: p.setStyle(Qt::DashDotLine); break;
    case TPenStyle::psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
    }
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

QBrush ToQBrush(const TBrush &brush)
{
    if (brush.Style == TBrushStyle::bsClear)
        return QBrush(Qt::NoBrush);
    return QBrush(brush.Color);
}

QRectF Corners(const PageItem &item)
{
    // Corners may be recorded in either order; normalizing keeps width and height from being
    // negative.
    return QRectF(QPointF(item.from), QPointF(item.to)).normalized();
}

// True when the family has a bold face of its own. The IPA fonts have none: their bold is made by
// thickening the regular glyphs.
bool HasBoldFace(const QString &family)
{
    static QHash<QString, bool> known;
    auto it = known.constFind(family);
    if (it == known.constEnd()) {
        bool bold = false;
        // A family without listed styles leaves the flag false, so it counts as having no bold
        // face. The answer is kept for the rest of the run.
        for (const QString &style : QFontDatabase::styles(family))
            bold = bold || QFontDatabase::weight(family, style) >= QFont::DemiBold;
        it = known.insert(family, bold);
    }
    return *it;
}

void PlayText(QPainter &painter, const PageItem &item)
{
    painter.save();
    // The text's top-left corner becomes the origin, so the rotation below turns about that
    // corner.
    painter.translate(QPointF(item.from));
    // QPainter turns clockwise for positive angles, while item angles count counter-clockwise,
    // hence the sign.
    if (item.angle != 0)
        painter.rotate(-item.angle);
    // Filled before the scale below because item.size is already in device units and already
    // includes widthPercent.
    if (item.brush.Style == TBrushStyle::bsSolid)
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(item.size)), item.brush.Color);
    // At 9 points k is 31.75 / 1000 = 0.03175. Only the horizontal scale takes widthPercent, so
    // condensed text keeps its height.
    const double k = EmUnits(item.font.Size) / ReferenceEm;
    painter.scale(k * item.widthPercent / 100.0, k);
    const QFont font = ReferenceFont(item.font);
    // Text is placed by its baseline, so it moves down by the ascent to put its top edge at the
    // origin.
    const QPointF baseline(0, QFontMetricsF(font).ascent());
    // PDF output thickens a missing bold face itself; glyphs drawn as pixels do not at every size,
    // so there the outline is filled and stroked, which looks the same at every zoom.
    const bool pdf = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    if (item.font.Bold && !pdf && !HasBoldFace(font.family())) {
        // Paths obey the Antialiasing hint rather than TextAntialiasing, so the text setting is
        // copied over; restore() below puts the old hint back.
        painter.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::TextAntialiasing));
        QPainterPath path;
        path.addText(baseline, font, item.text);
        painter.fillPath(path, item.font.Color);
        // The stroke is 33.3 reference pixels wide, half of it outside the outline, and shrinks
        // with the glyphs under the current scale.
        painter.strokePath(path, QPen(item.font.Color, ReferenceEm / 30.0));
    } else {
        painter.setFont(font);
        painter.setPen(QPen(item.font.Color));
        painter.setBrush(Qt::NoBrush);
        painter.drawText(baseline, item.text);
    }
    painter.restore();
}

} // namespace

void PlayItems(QPainter &painter, const TPrevPage &page)
{
    // Items are drawn in recorded order, so later ones cover earlier ones.
    for (const PageItem &item : page.items) {
        switch (item.kind) {
        case PageItemKind::Text:
            PlayText(painter, item);
            break;
        case PageItemKind::Line:
            painter.setPen(ToQPen(item.pen));
            painter.drawLine(QPointF(item.from), QPointF(item.to));
            break;
        case PageItemKind::Rectangle:
            painter.setPen(ToQPen(item.pen));
            painter.setBrush(ToQBrush(item.brush));
            painter.drawRect(Corners(item));
            break;
        case PageItemKind::Fill:
            // The brush style needs no check here: TPageCanvas::FillRect records nothing for a
            // clear brush.
            painter.fillRect(Corners(item), item.brush.Color);
            break;
        case PageItemKind::Picture:
            if (!item.picture.isNull())
                painter.drawImage(Corners(item), item.picture);
            break;
        }
    }
}

void PlayPage(QPainter &painter, const TPrevX &doc, int index, const QRectF &target)
{
    if (index < 0 || index >= doc.PageCount())
        return;
    const QSize page = doc.PageSizeUnits();
    // An empty page size would make the scale below divide by zero.
    if (page.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    // An A4 portrait page of 2100 x 2970 units on a 1050 x 1485 target is scaled by 0.5 both ways.
    // The two factors are independent, so a target of other proportions stretches the page.
    painter.scale(target.width() / page.width(), target.height() / page.height());
    PlayItems(painter, doc.Page(index));
    painter.restore();
}

QPageLayout DocumentPageLayout(const TPrevX &doc)
{
    const QSize units = doc.PageSizeUnits();
    const bool landscape = units.width() > units.height();
    // The size is given upright and the turn left to the orientation: 2970 x 2100 units become 210
    // x 297 mm plus Landscape. Passing the landscape size together with Landscape would turn it
    // twice.
    const QSizeF portraitMm(std::min(units.width(), units.height()) / 10.0, std::max(units.width(), units.height()) / 10.0);
    return QPageLayout(QPageSize(portraitMm, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

bool WritePdf(const TPrevX &doc, const QString &fileName, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (doc.PageCount() == 0)
        return fail(QStringLiteral("印刷するページがありません。"));

    // The pages go to a temporary file that takes the place of an older file of the name only when
    // every byte reached the disk.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    SafeFileWriter file(fileName);
    if (!file.open())
        return fail(QStringLiteral("PDFファイルを作成できません。\n%1\n%2").arg(path, file.reason()));
    // File, writer and painter are declared in this order so that they are destroyed in reverse,
    // each before the object it writes to, on every early return.
    QPdfWriter writer(&file.device());
    writer.setResolution(1200);
    writer.setPageLayout(DocumentPageLayout(doc));
    writer.setTitle(doc.Title);
    writer.setCreator(QStringLiteral("Mensalto"));

    QPainter painter;
    if (!painter.begin(&writer))
        return fail(QStringLiteral("PDFファイルを作成できません。\n") + path);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The full sheet in writer pixels, which depends on the resolution and layout set above: 210
    // mm at 1200 dpi is about 9921 pixels.
    const QRectF paper(QPointF(0, 0), writer.pageLayout().fullRectPixels(writer.resolution()).size());
    for (int i = 0; i < doc.PageCount(); ++i) {
        // begin() has already opened the first sheet, so a new one is requested only from the
        // second page on.
        if (i > 0 && !writer.newPage()) {
            painter.end();
            return fail(QStringLiteral("PDFファイルを作成できません。\n") + path);
        }
        PlayPage(painter, doc, i, paper);
    }
    // The PDF's closing data is written when painting ends, so this must succeed before commit().
    if (!painter.end())
        return fail(QStringLiteral("PDFファイルを書き込めません。\n") + path);
    if (!file.commit())
        return fail(QStringLiteral("PDFファイルを書き込めません。\n%1\n%2").arg(path, file.reason()));
    return true;
}
