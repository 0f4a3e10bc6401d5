/*
 * Builds the print dialog and carries a report from the user's choices to paper. Both output
 * buttons save the settings and run the chosen report's routine on the preview window's canvas;
 * "印刷" then prints the pages directly, while "プレビュー" opens the preview, which can print them
 * itself. SelectPrinter keeps the combo box, m_currentPrinter and the preview window's printer in
 * step. The printer list must be filled before settings are loaded, because a saved printer can be
 * chosen only from that list.
 */
#include "print/ui/PrintDialog.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "print/ui/ColorBox.h"
#include "common/ui/WaitCursor.h"
#include "print/ui/PagePrinter.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrinterPropertiesDialog.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/SpinEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>


namespace {

// Shared by the direct print and the preview, which both warn when a run leaves nothing to output.
const QString NoDataText = QStringLiteral("出力範囲のデータはありません。");

// The box takes over the layout and the widgets in it; the box itself gets its parent when it is
// added to a page's layout.
QGroupBox *Group(const QString &title, QLayout *layout)
{
    auto *box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

QDateEdit *DatePicker()
{
    auto *picker = new DateBox;
    picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd (ddd)"));
    picker->setCalendarPopup(true);
    return picker;
}

} // namespace

TfmPrintDlg::TfmPrintDlg(IniFile &ini, TfmPrevBox &prevBox, QWidget *parent)
    : QDialog(parent), m_ini(ini), m_prevBox(prevBox)
{
    setWindowTitle(QStringLiteral("印刷ダイアログ"));

    ComboBox1 = new QComboBox;
    ComboBox1->setMinimumContentsLength(24);
    Button2 = new QPushButton(QStringLiteral("プロパティ"));
    auto *printerRow = new QHBoxLayout;
    printerRow->addWidget(ComboBox1, 1);
    printerRow->addWidget(Button2);

    ComboBox2 = new QComboBox;
    ComboBox2->setMinimumContentsLength(30);
    auto *reportRow = new QHBoxLayout;
    reportRow->addWidget(ComboBox2, 1);

    DateTimePicker1 = DatePicker();
    DateTimePicker2 = DatePicker();
    LabelFrom = new QLabel(QStringLiteral("から"));
    LabelTo = new QLabel(QStringLiteral("までの範囲"));
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(DateTimePicker1);
    rangeRow->addWidget(LabelFrom);
    rangeRow->addWidget(DateTimePicker2);
    rangeRow->addWidget(LabelTo);
    rangeRow->addStretch(1);

    auto *printPage = new QWidget;
    auto *printLayout = new QVBoxLayout(printPage);
    printLayout->addWidget(Group(QStringLiteral("出力先プリンタ"), printerRow));
    printLayout->addWidget(Group(QStringLiteral("出力帳票"), reportRow));
    printLayout->addWidget(Group(QStringLiteral("出力範囲"), rangeRow));
    printLayout->addStretch(1);

    auto spin = [](int max) { return new SpinEdit(0, max, 0); };
    SpinEdit1 = spin(MaxPrintMargin);
    SpinEdit2 = spin(MaxPrintMargin);
    SpinEdit1->setSuffix(QStringLiteral(" mm"));
    SpinEdit2->setSuffix(QStringLiteral(" mm"));
    SpinEdit3 = spin(MaxPenRate);
    auto *marginGrid = new QGridLayout;
    marginGrid->addWidget(new QLabel(QStringLiteral("左")), 0, 0);
    marginGrid->addWidget(SpinEdit1, 0, 1);
    marginGrid->addWidget(new QLabel(QStringLiteral("上")), 1, 0);
    marginGrid->addWidget(SpinEdit2, 1, 1);
    auto *penRow = new QHBoxLayout;
    penRow->addWidget(SpinEdit3);
    penRow->addStretch(1);
    ColorBox1 = new ColorBox;
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(ColorBox1, 1);
    ComboBox3 = new QComboBox;
    // Settings() reports the position in this list, not the font's name, and LoadSettings selects
    // by position. Reordering the names would make a stored number choose another font.
    ComboBox3->addItems(PrintFontNames());
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(ComboBox3, 1);

    auto *setupPage = new QWidget;
    auto *setupLayout = new QGridLayout(setupPage);
    setupLayout->addWidget(Group(QStringLiteral("余白"), marginGrid), 0, 0, 2, 1);
    setupLayout->addWidget(Group(QStringLiteral("ペン幅の倍率"), penRow), 0, 1);
    setupLayout->addWidget(Group(QStringLiteral("ブラシカラー"), colorRow), 1, 1);
    setupLayout->addWidget(Group(QStringLiteral("印字書体"), fontRow), 2, 0, 1, 2);
    setupLayout->setRowStretch(3, 1);

    PageControl1 = new QTabWidget;
    PageControl1->addTab(printPage, QStringLiteral("印刷"));
    PageControl1->addTab(setupPage, QStringLiteral("ページ設定"));

    BitBtn1 = new QPushButton(QStringLiteral("印刷"));
    BitBtn2 = new QPushButton(QStringLiteral("プレビュー"));
    BitBtn3 = new QPushButton(QStringLiteral("キャンセル"));
    // Without autoDefault, Enter pressed in a field cannot set off one of these three buttons.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // The dialog stays at the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The signal `activated` comes from a choice by the user, not from clear, addItems or
    // setCurrentIndex. The dialog can therefore refill the lists without running the selection
    // slots.
    connect(ComboBox1, &QComboBox::activated, this, &TfmPrintDlg::ComboBox1Select);
    connect(ComboBox2, &QComboBox::activated, this, &TfmPrintDlg::ComboBox2Select);
    connect(Button2, &QPushButton::clicked, this, &TfmPrintDlg::Button2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmPrintDlg::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfmPrintDlg::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    m_currentPrinter = DefaultPrinterName();
    FillPrinters();
    LoadSettings();
    InitDateRange();
}

TfmPrintDlg::~TfmPrintDlg()
{
}

// The names must be in place before exec, since showing the dialog decides from the chosen report
// whether the date range is enabled.
int TfmPrintDlg::ShowReports(const QStringList &names, int index)
{
    ComboBox2->clear();
    ComboBox2->addItems(names);
    ComboBox2->setCurrentIndex(index);
    return exec();
}

PrintSettings TfmPrintDlg::Settings() const
{
    PrintSettings s;
    s.Report = ComboBox2->currentText();
    s.Printer = ComboBox1->currentText();
    s.MarginLeft = SpinEdit1->value();
    s.MarginTop = SpinEdit2->value();
    s.PenRate = SpinEdit3->value();
    s.TBoxColor = ColorToValue(ColorBox1->Selected());
    // A combo box without a selection gives -1, which becomes 0, the first font.
    s.Font = std::max(ComboBox3->currentIndex(), 0);
    s.DateFrom = DateTimePicker1->date();
    s.DateTo = DateTimePicker2->date();
    return s;
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Skipping them keeps what the user has entered so far.
void TfmPrintDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Prepares the dialog afresh for each showing: first tab, present printers, stored settings and
// this month's dates. With no printer at all it warns and leaves the controls as they were.
void TfmPrintDlg::FormShow()
{
    if (AvailablePrinterNames().isEmpty()) {
        ShowWarning(QStringLiteral("プリンターが登録されていません。"));
        return;
    }
    PageControl1->setCurrentIndex(0);
    FillPrinters();
    LoadSettings();
    InitDateRange();
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(true);
}

// Reads the system's printers again and restores the choice from m_currentPrinter, because
// clearing the combo box loses its selection.
void TfmPrintDlg::FillPrinters()
{
    const QStringList names = AvailablePrinterNames();
    ComboBox1->clear();
    ComboBox1->addItems(names);
    // A printer that went away gives way to the default one, for the preview's "印刷" too.
    const QString current = names.contains(m_currentPrinter) ? m_currentPrinter : DefaultPrinterName();
    // Emptying the name makes SelectPrinter see a change, so the preview window gets the printer's
    // name, options and margins again even when the same printer stays chosen.
    m_currentPrinter.clear();
    SelectPrinter(current);
}

// Single point through which a printer becomes current. A name that is not in the list changes
// nothing, so the previous choice stands.
void TfmPrintDlg::SelectPrinter(const QString &name)
{
    const int i = ComboBox1->findText(name);
    if (i < 0)
        return;
    ComboBox1->setCurrentIndex(i);
    // The preview window's own name is compared too, as it can differ from the dialog's. When both
    // agree, the call and its margin calculation are skipped.
    if (name != m_currentPrinter || m_prevBox.PrinterName() != name)
        m_prevBox.SetPrinterName(name, OptionsOf(name));
    m_currentPrinter = name;
    // The PDF file takes the report's paper and orientation: it has no properties to set.
    Button2->setEnabled(!IsPdfPrinter(name));
}

// An empty result means the user has confirmed no properties for this printer, which differs from
// having chosen values equal to its defaults.
std::optional<PrinterOptions> TfmPrintDlg::OptionsOf(const QString &printer) const
{
    const auto it = m_printerOptions.constFind(printer);
    if (it == m_printerOptions.constEnd())
        return std::nullopt;
    return *it;
}

void TfmPrintDlg::ComboBox1Select()
{
    SelectPrinter(ComboBox1->currentText());
}

// Choosing a report reads the stored settings back, so unsaved margins, pen factor, colour, font
// and printer are replaced. The dates return to the current month, and the range is switched on or
// off for the new report.
void TfmPrintDlg::ComboBox2Select()
{
    LoadSettings();
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(true);
    InitDateRange();
}

// Copies the stored values into the controls. An empty or vanished printer name leaves the current
// printer selected.
void TfmPrintDlg::LoadSettings()
{
    PrintSettings s;
    ReadPrintSettings(m_ini, s);
    // The saved printer becomes the current one when the system still has it.
    if (!s.Printer.isEmpty())
        SelectPrinter(s.Printer);
    SpinEdit1->setValue(s.MarginLeft);
    SpinEdit2->setValue(s.MarginTop);
    SpinEdit3->setValue(s.PenRate);
    ColorBox1->SetSelected(s.HeaderColor());
    ComboBox3->setCurrentIndex(s.Font);
}

void TfmPrintDlg::SaveSettings()
{
    WritePrintSettings(m_ini, Settings());
}

// The pickers get the bounds of the current month even when the report ignores them; disabled
// pickers keep their dates, and Settings() still passes them on.
void TfmPrintDlg::InitDateRange()
{
    QDate first, last;
    CurrentMonth(QDate::currentDate(), first, last);
    DateTimePicker1->setDate(first);
    DateTimePicker2->setDate(last);
    const bool enabled = ReportUsesDateRange(ComboBox2->currentText());
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker1, DateTimePicker2, LabelFrom, LabelTo})
        w->setEnabled(enabled);
}

// Runs the routine and sorts the result: Drawn needs both a true result and at least one page, so
// a routine that returns true on an empty canvas counts as Nothing. Failed means the user has
// already seen the message, and callers add none.
TfmPrintDlg::Outcome TfmPrintDlg::runReport()
{
    TPrevX &canvas = m_prevBox.PrevX1;
    const PrintSettings settings = Settings();
    bool drawn = false;
    try {
        WaitCursor busy;
        drawn = m_reports.run(settings.Report, canvas, settings);
    } catch (...) {
        // A routine that threw may have left the document open. It is closed before the error is
        // shown, so the canvas is not left in drawing state for the next run.
        if (canvas.Drawing())
            canvas.EndDoc();
        ReportCurrentException();
        return Outcome::Failed;
    }
    // A routine may also return normally without ending its document; closing it here comes before
    // the pages are counted.
    if (canvas.Drawing())
        canvas.EndDoc();
    return drawn && canvas.PageCount() > 0 ? Outcome::Drawn : Outcome::Nothing;
}

bool TfmPrintDlg::RunReport()
{
    return runReport() == Outcome::Drawn;
}

// The dialog stays open only when printing failed. After a print, a cancelled PDF file choice, an
// empty report or a failed routine it closes, and just the successful print is passed to
// notifyPrinted.
void TfmPrintDlg::BitBtn1Click()
{
    SaveSettings();
    // Taken before the run, so that notifyPrinted names the report that was drawn.
    const QString report = ComboBox2->currentText();
    const Outcome outcome = runReport();
    if (outcome == Outcome::Drawn) {
        if (m_prevBox.PrintPages()) {
            m_reports.notifyPrinted(report);
        } else if (m_prevBox.PrintFailed()) {
            // The printer failed (or went away): the dialog stays, with the printers of now, for
            // another choice.
            FillPrinters();
            return;
        }
    } else if (outcome == Outcome::Nothing) {
        ShowWarning(NoDataText);
    }
    accept();
}

// Unlike the direct print, an empty report or a failed routine leaves the dialog open. The preview
// runs modally on top, and closing it without printing returns the user here.
void TfmPrintDlg::BitBtn2Click()
{
    SaveSettings();
    const QString report = ComboBox2->currentText();
    const Outcome outcome = runReport();
    if (outcome == Outcome::Nothing)
        ShowWarning(NoDataText);
    if (outcome != Outcome::Drawn)
        return;
    m_prevBox.exec();
    // Printing from the preview closes the dialog too.
    if (m_prevBox.Printed()) {
        m_reports.notifyPrinted(report);
        accept();
    } else if (m_prevBox.PrintFailed()) {
        // A printer may have disappeared, so the list is read again before the user makes another
        // choice.
        FillPrinters();
    }
}

void TfmPrintDlg::Button2Click()
{
    if (IsPdfPrinter(m_currentPrinter))
        return;
    const QString name = m_currentPrinter;
    // The system is asked again at the click, since a printer in the list may have been removed
    // meanwhile; a null result then gives the warning.
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        ShowWarning(PrinterGoneText(name));
    } else {
        PrinterPropertiesDialog dialog(info, OptionsOf(name), this);
        const int result = RunPropertiesDialog ? RunPropertiesDialog(dialog) : dialog.exec();
        if (result == QDialog::Accepted) {
            // Options are kept by printer name, so switching to another printer and back finds
            // them again. The preview window needs them at once because it does the printing.
            m_printerOptions.insert(name, dialog.options());
            m_prevBox.SetPrinterName(name, OptionsOf(name));
        }
    }
    // The list again, with the current printer chosen while it is there.
    FillPrinters();
}

// QDialog's accept and reject both end here, so the settings are saved on "キャンセル" as well as after
// printing.
void TfmPrintDlg::done(int result)
{
    SaveSettings();
    QDialog::done(result);
}
