#pragma once

#include <QMargins>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <optional>

class TPrevX;

// The printers the print dialog offers: every printer of the system (CUPS), and after them the
// PDF printer, which is always there and writes the pages to a PDF file.

// Name of the PDF printer in the printer list and in [PRINT] Printer.
QString PdfPrinterName();
bool IsPdfPrinter(const QString &name);
// The system's printers followed by the PDF printer.
QStringList AvailablePrinterNames();
// The system's default printer, or the PDF printer when there is none.
QString DefaultPrinterName();
// The margins the printer cannot mark on the document's paper, in device units (none for PDF).
QMargins PrinterMinimumMargins(const QString &printerName, const TPrevX &doc);

// What the printer properties dialog sets for a system printer (the paper and orientation are the
// report's). Kept for the run; a printer never set keeps its own defaults.
struct PrinterOptions {
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::ColorMode color = QPrinter::Color;
    bool operator==(const PrinterOptions &) const = default;
};

// The message when a printer chosen earlier is no longer on the system.
QString PrinterGoneText(const QString &printerName);

// Plays every page of the document onto the named system printer, each page over the whole sheet
// with positions from the paper's edge, with the options when given. False, with a message for
// the user in *error, when the printer is unknown or cannot start the job.
bool PrintToPrinter(const TPrevX &doc, const QString &printerName, QString *error,
                    const std::optional<PrinterOptions> &options = std::nullopt);
