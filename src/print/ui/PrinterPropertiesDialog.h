#pragma once

#include "print/ui/PagePrinter.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPrinterInfo;
class QPushButton;

// "プリンタのプロパティ": what the print dialog's "プロパティ" shows for a system printer: its name,
// model, place and state, and the settings a job takes to it (one or two sides, colour). The paper
// and orientation are the report's, so they are not offered. Only what the printer supports is
// offered; OK hands the choice back through options().
class PrinterPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    PrinterPropertiesDialog(const QPrinterInfo &printer, const std::optional<PrinterOptions> &current,
                            QWidget *parent = nullptr);

    PrinterOptions options() const;

    QLabel *NameLabel;
    QLabel *ModelLabel;
    QLabel *LocationLabel;
    QLabel *StateLabel;
    QComboBox *DuplexBox;
    QComboBox *ColorBox;
    QPushButton *OkButton;
    QPushButton *CancelButton;
};
