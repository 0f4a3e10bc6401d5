#pragma once

#include "reports/Notes.h"
#include "widgets/ui/ReportFrame.h"

#include <QColor>

class Db;
class TPrevX;
struct ClosingRunSide;
struct PrintSettings;
struct Services;

// What the notes-received and the notes-payable screens name differently.
struct NotesScreen {
    QString windowClass;     // "TfmSaleAcceRece"
    QString objectName;      // "fmSaleAcceRece"
    QString routine;         // "PrintNotesReceived"
    QString settingsSection; // "SaleAcceRece": its "ViewDate" is the first period's code
    ReportFrameSetup frame;
    QString payTitle;        // "入金日"
    QString partyTitle;      // "得意先名"
    QString methodTitle;     // "入金内容"
    QColor color;            // titles and totals
    NotesReportTexts report;
};

// A notes list: the notes due in the period, of all partners or one, with their total; the
// report prints the list.
class NotesWindow : public ReportFrame {
    Q_OBJECT
public:
    NotesWindow(Services &services, Db &db, const ClosingRunSide &side, NotesScreen screen, QWidget *parent = nullptr);

    bool PrintNotes(TPrevX &canvas, const PrintSettings &settings);
    void FitColumns() override;

    const std::vector<NoteRow> &rows() const { return m_rows; }
    ReportGridPanel *Panel;
    StringGrid *DBGridEx1;
    StringGrid *MOStringGrid2;

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override { return int(m_rows.size()); }
    QStringList reportNames() const override { return {m_screen.report.reportName}; }

private:
    void fill();
    Services &m_services;
    Db &m_db;
    const ClosingRunSide &m_side;
    NotesScreen m_screen;
    std::vector<NoteRow> m_rows;
};

// "受取手形一覧表"
class TfmSaleAcceRece : public NotesWindow {
    Q_OBJECT
public:
    TfmSaleAcceRece(Services &services, Db &db, QWidget *parent = nullptr);
};

// "支払手形一覧表"
class TfmSireAcceRece : public NotesWindow {
    Q_OBJECT
public:
    TfmSireAcceRece(Services &services, Db &db, QWidget *parent = nullptr);
};
