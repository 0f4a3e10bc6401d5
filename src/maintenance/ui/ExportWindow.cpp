/*
 * Lets the user choose a kind of data, a period, the fields and a file name, and writes them to a
 * CSV file. Choosing a kind sets the default file name and loads its field list; the field picker
 * then edits that list and hands it back. 実行 checks the input, packs it into one request and runs
 * the export under a progress dialog. The kind is remembered together with its fields, and the
 * export goes by that remembered kind, not by the combo box.
 */
#include "maintenance/ui/ExportWindow.h"

#include "common/AppPaths.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "maintenance/CsvExport.h"
#include "maintenance/ui/ImpExpFieldsDialog.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "common/WorkInProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfmExport::TfmExport(Services &services, QWidget *parent) : QDialog(parent), m_services(services)
{
    setWindowTitle(QStringLiteral("エクスポート"));
    SliptypeComboBox = new QComboBox(this);
    SliptypeComboBox->setObjectName(QStringLiteral("SliptypeComboBox"));
    SliptypeComboBox->addItems(ExportKindNames());
    SliptypeComboBox->setMaxVisibleItems(30);
    // Adding items to an empty combo box selects the first one. Taking that away makes the user
    // choose, which is what loads the fields.
    SliptypeComboBox->setCurrentIndex(-1);
    StartDate = new DateBox(QDate::currentDate(), this);
    EndDate = new DateBox(QDate::currentDate(), this);
    for (QDateEdit *d : {StartDate, EndDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
        // The dates stay off until a kind that has a period is chosen.
        d->setEnabled(false);
    }
    UseHeadersCheckBox = new QCheckBox(QStringLiteral("見出し項目を出力する"), this);
    UseHeadersCheckBox->setChecked(true);
    FileNameEdit = new QLineEdit(this);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("..."));
    Button2 = new QPushButton(QStringLiteral("出力項目"), this);
    Button3 = new QPushButton(QStringLiteral("実行"), this);
    Button4 = new QPushButton(QStringLiteral("閉じる"), this);
    Button3->setEnabled(false);

    auto *period = new QHBoxLayout;
    period->addWidget(StartDate);
    period->addWidget(new QLabel(QStringLiteral("～"), this));
    period->addWidget(EndDate);
    period->addStretch();
    auto *file = new QHBoxLayout;
    file->addWidget(FileNameEdit, 1);
    file->addWidget(SpeedButton1);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("台帳・伝票"), SliptypeComboBox);
    form->addRow(QStringLiteral("出力期間"), period);
    auto *fields = new QHBoxLayout;
    fields->addWidget(Button2);
    fields->addStretch();
    form->addRow(QStringLiteral("出力項目"), fields);
    form->addRow(QString(), UseHeadersCheckBox);
    form->addRow(QStringLiteral("出力ファイル名"), file);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(520, 260);

    // activated fires only when the user picks an entry, not on setCurrentIndex, so code that sets
    // the index must call SliptypeComboBoxSelect itself.
    connect(SliptypeComboBox, &QComboBox::activated, this, &TfmExport::SliptypeComboBoxSelect);
    // Also fires when code sets the text, so choosing a kind enables 実行 through the default file
    // name. Only emptiness is tested here; the real checks are in Button3Click.
    connect(FileNameEdit, &QLineEdit::textChanged, this, [this](const QString &t) { Button3->setEnabled(!t.isEmpty()); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmExport::SpeedButton1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmExport::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfmExport::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

// An unknown kind switches the dates off and leaves the file name and fields as they were.
void TfmExport::SliptypeComboBoxSelect()
{
    const ExportKind *kind = FindExportKind(SliptypeComboBox->currentText());
    const bool period = kind && kind->hasPeriod();
    StartDate->setEnabled(period);
    EndDate->setEnabled(period);
    if (!kind)
        return;
    // Replaces whatever name stood there, including one typed by hand, each time a kind is chosen.
    FileNameEdit->setText(QDir(GetMyDocumentsDir()).filePath(kind->name + QStringLiteral(".csv")));
    LoadFieldNames();
}

// Keeps m_kind and the field list in step. A fresh load selects all the fields it gets and empties
// the available list, so earlier picks are lost; an unknown kind gives an empty selection, which
// Button3Click refuses.
void TfmExport::LoadFieldNames()
{
    m_kind = SliptypeComboBox->currentText();
    const ExportKind *kind = FindExportKind(m_kind);
    m_selected = kind ? ::LoadFieldNames(*kind) : QStringList();
    m_available.clear();
}

void TfmExport::SpeedButton1Click()
{
    // Before a kind is chosen the text in the edit is proposed; afterwards it is the kind's own
    // name, even if the edit holds another.
    const QString proposed = m_kind.isEmpty() ? FileNameEdit->text() : m_kind + QStringLiteral(".csv");
    QString chosen;
    if (saveFileDialog) {
        chosen = saveFileDialog(proposed);
    } else {
        // filePath returns an absolute path unchanged, so only a bare or relative name is placed
        // in the documents folder.
        QFileDialog dialog(this, QStringLiteral("エクスポート"), QDir(GetMyDocumentsDir()).filePath(proposed),
                           QStringLiteral("エクスポートファイル　(*.csv)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // A cancelled dialog leaves chosen empty and the edit untouched.
    if (!chosen.isEmpty())
        FileNameEdit->setText(CsvExportFileName(chosen));
}

// The picker works on copies of both lists. Both are read back together, so a field taken out of
// the selection is still on offer next time. The picker lives only for this call, so the hook must
// not keep it.
void TfmExport::Button2Click()
{
    TfmImpExpFldsDlg picker(m_selected, m_available, this);
    if (runFieldPicker)
        runFieldPicker(picker);
    else
        picker.exec();
    // OK and キャンセル alike: the lists as they stand.
    m_selected = picker.selectedFields();
    m_available = picker.availableFields();
}

// Checks rights, file name and fields in that order and stops at the first that fails, with one
// message.
void TfmExport::Button3Click()
{
    if (m_services.dm.hasNoWriteRight()) {
        if (!m_services.dm.rightsTestFailed())
            ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    // Tests the name after CsvExportFileName has worked on it, so text that it reduces to nothing
    // is refused too.
    if (CsvExportFileName(FileNameEdit->text()).isEmpty()) {
        ShowWarning(QStringLiteral("出力先ファイル名の入力が必要です。"));
        return;
    }
    if (m_selected.isEmpty() || !FindExportKind(m_kind)) {
        ShowWarning(QStringLiteral("出力項目を選択する必要があります。"));
        return;
    }
    ExportRequest request;
    request.kind = m_kind;
    // The dates go along for kinds without a period as well, where their boxes are disabled.
    request.start = StartDate->date();
    request.end = EndDate->date();
    request.fields = m_selected;
    request.header = UseHeadersCheckBox->isChecked();
    request.fileName = FileNameEdit->text();
    ExportResult result;
    {
        // The inner block ends the scope object before the outcome messages below are shown.
        ProgressDialogScope scope(m_services.progress, m_kind, QString(), 100);
        TfmProgBarDlg *progress = scope.dialog();
        result = WriteExportFile(*m_services.dm.db(), request, [progress](qint64 done, qint64 total) {
            if (!progress)
                return;
            // The call with done at 0 replaces the provisional maximum of 100 with the real total.
            // Both numbers are capped because the gauge takes an int: a total of 3000000000
            // becomes 2147483647.
            if (done == 0)
                progress->Gauge1->setMaximum(int(qMin<qint64>(total, INT_MAX)));
            // Redrawing for each record would slow the export. With a total of 1000 the bar moves
            // at 0, 256, 512, 768 and 1000; the second test makes sure the end is shown.
            if (done % 256 == 0 || done == total) {
                progress->setProgress(int(qMin<qint64>(done, INT_MAX)));
                LetEventsRun();
            }
        });
    }
    switch (result.outcome) {
    case ExportOutcome::Written:
        // Shows the name really written, which can differ from the typed text that went into the
        // request.
        FileNameEdit->setText(result.fileName);
        ShowInformation(QStringLiteral("エクスポートが完了しました。"));
        break;
    case ExportOutcome::NoData:
        ShowWarning(QStringLiteral("出力データはありません。"));
        break;
    case ExportOutcome::Failed:
        ShowError(result.error);
        ShowWarning(QStringLiteral("エクスポートに失敗しました。"));
        break;
    }
}
