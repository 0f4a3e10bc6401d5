/*
 * Lists the printers on offer, reads their unprintable margins and plays a document's pages onto a
 * system printer. PrintToPrinter finds the printer by name, applies the document's layout and then
 * the options, and opens the painter only after that. Failures come back as false with a message
 * for the user.
 */
#include "print/ui/PagePrinter.h"

#include "print/PagePlayback.h"
#include "print/PrevX.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

QString PdfPrinterName()
{
    return QStringLiteral("PDF出力");
}

bool IsPdfPrinter(const QString &name)
{
    return name == PdfPrinterName();
}

QStringList AvailablePrinterNames()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    // A system printer with the same name is dropped, so the name stands for one entry only, at
    // the end of the list.
    names.removeAll(PdfPrinterName());
    names.append(PdfPrinterName());
    return names;
}

QString DefaultPrinterName()
{
    const QString name = QPrinterInfo::defaultPrinterName();
    return name.isEmpty() ? PdfPrinterName() : name;
}

QMargins PrinterMinimumMargins(const QString &printerName, const TPrevX &doc)
{
    if (IsPdfPrinter(printerName))
        return {};
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return {};
    QPrinter printer(info, QPrinter::HighResolution);
    // The layout is set first so that the margins read back belong to the document's paper and
    // orientation.
    printer.setPageLayout(DocumentPageLayout(doc));
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF mm = layout.minimumMargins();
    // Millimetres become tenths, rounded to the nearest: 4.23 mm gives 42.
    auto units = [](double v) { return int(std::lround(v * 10)); };
    return QMargins(units(mm.left()), units(mm.top()), units(mm.right()), units(mm.bottom()));
}

QString PrinterGoneText(const QString &printerName)
{
    return QStringLiteral("プリンタ「%1」が見つかりません。プリンタを選び直してください。").arg(printerName);
}

bool PrintToPrinter(const TPrevX &doc, const QString &printerName, QString *error, const std::optional<PrinterOptions> &options)
{
    // error may be null; the result is false either way.
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return fail(PrinterGoneText(printerName));
    if (doc.PageCount() == 0)
        return fail(QStringLiteral("印刷するページがありません。"));

    QPrinter printer(info, QPrinter::HighResolution);
    // Full-page mode puts the painter's origin at the paper's edge instead of the printable
    // area's, matching the rectangle given to PlayPage.
    printer.setFullPage(true);
    printer.setPageLayout(DocumentPageLayout(doc));
    printer.setDocName(doc.Title);
    if (options) {
        printer.setDuplex(options->duplex);
        printer.setColorMode(options->color);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(QStringLiteral("印刷を開始できませんでした。"));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (int i = 0; i < doc.PageCount(); ++i) {
        // Starting the painter already opens the first page, so three pages need two newPage
        // calls; one more would add a blank sheet.
        if (i > 0)
            printer.newPage();
        PlayPage(painter, doc, i, QRectF(QPointF(0, 0), paper.size()));
    }
    if (!painter.end())
        return fail(QStringLiteral("印刷を終了できませんでした。"));
    return true;
}
