#pragma once

#include "print/PrintSettings.h"
#include "print/ReportRegistry.h"
#include "print/ui/PagePrinter.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <optional>

class ColorBox;
class IniFile;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TfmPrevBox;

// "印刷ダイアログ": the one print dialog. A window with reports puts its report names into
// ComboBox2 (ShowReports), the user picks printer, report, period, margins, pen-width factor,
// header colour and font, and prints or previews. RunReport finds the routine attached for the
// exact report name (Reports()) and has it draw on the preview window's page canvas with the
// dialog's Settings(). Settings are kept in [PRINT] of the settings file.
class TfmPrintDlg : public QDialog {
    Q_OBJECT
public:
    TfmPrintDlg(IniFile &ini, TfmPrevBox &prevBox, QWidget *parent = nullptr);
    ~TfmPrintDlg() override;

    // The routines of the report names; windows attach theirs when they are created.
    ReportRegistry &Reports() { return m_reports; }

    // A window's print action: the report list becomes `names`, `index` is chosen and the dialog
    // is shown modally.
    int ShowReports(const QStringList &names, int index = 0);

    // What a report routine is given: the controls' values.
    PrintSettings Settings() const;

    // Runs the routine of the chosen report name; False when there is none or it found nothing to
    // print. A failure of the routine is shown to the user and also gives False.
    bool RunReport();

    void LoadSettings();
    void SaveSettings();

    QTabWidget *PageControl1;
    QComboBox *ComboBox1;   // printers
    QPushButton *Button2;   // "プロパティ": the chosen system printer's properties; off for PDF出力
    QComboBox *ComboBox2;   // report names
    QDateEdit *DateTimePicker1;
    QDateEdit *DateTimePicker2;
    QLabel *LabelFrom;
    QLabel *LabelTo;
    QSpinBox *SpinEdit1;    // left margin, mm
    QSpinBox *SpinEdit2;    // top margin, mm
    QSpinBox *SpinEdit3;    // pen-width factor
    ColorBox *ColorBox1;    // header colour
    QComboBox *ComboBox3;   // font
    QPushButton *BitBtn1;   // "印刷"
    QPushButton *BitBtn2;   // "プレビュー"
    QPushButton *BitBtn3;   // "キャンセル"

    void done(int result) override;

    // Runs the printer properties dialog modally and gives its result; tests put a script here.
    std::function<int(QDialog &)> RunPropertiesDialog;
    // The properties set for a printer in this run, if any.
    std::optional<PrinterOptions> OptionsOf(const QString &printer) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Outcome { Drawn, Nothing, Failed };
    Outcome runReport();
    void FormShow();
    void FillPrinters();
    void SelectPrinter(const QString &name);
    void ComboBox1Select();
    void ComboBox2Select();
    void InitDateRange();
    void BitBtn1Click();
    void BitBtn2Click();
    void Button2Click();

    IniFile &m_ini;
    TfmPrevBox &m_prevBox;
    ReportRegistry m_reports;
    QString m_currentPrinter;
    QHash<QString, PrinterOptions> m_printerOptions;
};

