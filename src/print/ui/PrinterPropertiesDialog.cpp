/*
 * Shows a system printer's details and lets the user choose sides and colour for its jobs. The
 * constructor fills each box with what the printer reports as supported, then selects the options
 * passed in or, without them, the printer's defaults. Each item carries its QPrinter enum value as
 * data, which Select uses to find an item and options() turns back into a PrinterOptions.
 */
#include "print/ui/PrinterPropertiesDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A state outside these four gives an empty string, which Value then shows as a dash.
QString StateText(QPrinter::PrinterState state)
{
    switch (state) {
    case QPrinter::Idle: return QStringLiteral("待機中");
    case QPrinter::Active: return QStringLiteral("印刷中");
    case QPrinter::Aborted: return QStringLiteral("停止中");
    case QPrinter::Error: return QStringLiteral("エラー");
    }
    return QString();
}

// Empty details, such as a printer without a location, appear as "－" rather than as a blank row.
// The text can be selected with the mouse for copying.
QLabel *Value(const QString &text)
{
    auto *label = new QLabel(text.isEmpty() ? QStringLiteral("－") : text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A value that was not offered leaves the selection alone, which after filling is the first item.
// An earlier choice of two sides thus falls back to "片面" on a printer that does not list it.
void Select(QComboBox *box, int value)
{
    const int at = box->findData(value);
    if (at >= 0)
        box->setCurrentIndex(at);
}

} // namespace

PrinterPropertiesDialog::PrinterPropertiesDialog(const QPrinterInfo &printer, const std::optional<PrinterOptions> &current,
                                                 QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPrinterProperties"));
    setWindowTitle(QStringLiteral("プリンタのプロパティ"));

    NameLabel = Value(printer.printerName());
    ModelLabel = Value(printer.makeAndModel());
    LocationLabel = Value(printer.location());
    StateLabel = Value(StateText(printer.state()));
    auto *about = new QFormLayout;
    about->addRow(QStringLiteral("プリンタ名"), NameLabel);
    about->addRow(QStringLiteral("機種"), ModelLabel);
    about->addRow(QStringLiteral("場所"), LocationLabel);
    about->addRow(QStringLiteral("状態"), StateLabel);

    DuplexBox = new QComboBox;
    const QList<QPrinter::DuplexMode> duplexModes = printer.supportedDuplexModes();
    // One-sided printing is offered even if the printer does not list it, so this box has an item
    // in every case.
    DuplexBox->addItem(QStringLiteral("片面"), int(QPrinter::DuplexNone));
    if (duplexModes.contains(QPrinter::DuplexLongSide))
        DuplexBox->addItem(QStringLiteral("両面（長辺とじ）"), int(QPrinter::DuplexLongSide));
    if (duplexModes.contains(QPrinter::DuplexShortSide))
        DuplexBox->addItem(QStringLiteral("両面（短辺とじ）"), int(QPrinter::DuplexShortSide));
    // With a single item there is nothing to choose, so the box is only displayed.
    DuplexBox->setEnabled(DuplexBox->count() > 1);

    ColorBox = new QComboBox;
    const QList<QPrinter::ColorMode> colorModes = printer.supportedColorModes();
    // A printer that reports no colour modes is treated as a colour printer, which keeps this box
    // from being empty. One that reports only GrayScale gets just "モノクロ".
    if (colorModes.isEmpty() || colorModes.contains(QPrinter::Color))
        ColorBox->addItem(QStringLiteral("カラー"), int(QPrinter::Color));
    if (colorModes.contains(QPrinter::GrayScale))
        ColorBox->addItem(QStringLiteral("モノクロ"), int(QPrinter::GrayScale));
    ColorBox->setEnabled(ColorBox->count() > 1);

    // DuplexAuto has no item of its own, so as a default it is shown as one-sided. A default of
    // DuplexLongSide is kept and selected when that mode is offered.
    const PrinterOptions shown =
        current.value_or(PrinterOptions{printer.defaultDuplexMode() == QPrinter::DuplexAuto ? QPrinter::DuplexNone
                                                                                             : printer.defaultDuplexMode(),
                                        printer.defaultColorMode()});
    Select(DuplexBox, int(shown.duplex));
    Select(ColorBox, int(shown.color));

    auto *settings = new QFormLayout;
    settings->addRow(QStringLiteral("両面印刷"), DuplexBox);
    settings->addRow(QStringLiteral("色"), ColorBox);
    auto *note = new QLabel(QStringLiteral("用紙と向きは帳票ごとに決まっています。"));
    auto *settingsBox = new QGroupBox(QStringLiteral("印刷の設定"));
    auto *settingsLayout = new QVBoxLayout(settingsBox);
    settingsLayout->addLayout(settings);
    settingsLayout->addWidget(note);

    OkButton = new QPushButton(QStringLiteral("OK"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("キャンセル"));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);

    auto *layout = new QVBoxLayout(this);
    auto *aboutBox = new QGroupBox(QStringLiteral("プリンタ"));
    aboutBox->setLayout(about);
    layout->addWidget(aboutBox);
    layout->addWidget(settingsBox);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Both boxes hold at least one item, so currentData has a valid enum value even when a box is
// disabled. The caller reads this after the dialog was accepted, while the object still exists.
PrinterOptions PrinterPropertiesDialog::options() const
{
    PrinterOptions o;
    o.duplex = QPrinter::DuplexMode(DuplexBox->currentData().toInt());
    o.color = QPrinter::ColorMode(ColorBox->currentData().toInt());
    return o;
}
