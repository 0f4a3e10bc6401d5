#pragma once

#include "print/PrintSettings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class TPrevX;

// Report dispatch. Every report name that a window puts into the print dialog belongs to one
// report routine of one window class, with a variant number where one routine draws several
// reports. The table of names is fixed data; the routines themselves are attached by their windows
// when the windows are created and detached when they are destroyed, so the dialog runs a routine
// only while its window exists.

// One row of the name table. Variant is -1 where the routine takes none.
struct ReportNameEntry {
    QString name;
    QString owner;   // window class, "TfmSalesSlip"
    QString routine; // "PrintSlipList"
    int variant = -1;
};

// The whole name table, in the order in which names are compared.
const std::vector<ReportNameEntry> &ReportNameTable();
// The row of exactly this name, or nullptr.
const ReportNameEntry *FindReportName(const QString &name);

// What a report routine is given: the page canvas to draw on, the dialog's settings, and the row
// of the chosen name (its variant).
struct ReportJob {
    TPrevX &canvas;
    const PrintSettings &settings;
    const ReportNameEntry &entry;
    int variant() const { return entry.variant; }
};

// Draws the report on job.canvas; True when it drew a document, False when there was nothing in
// range (the dialog then says so).
using ReportRoutine = std::function<bool(const ReportJob &job)>;

class ReportRegistry : public QObject {
    Q_OBJECT
public:
    explicit ReportRegistry(QObject *parent = nullptr);
    ~ReportRegistry() override;

    // Attaches `routine` of the window `owner` (its class named as in the name table: its
    // meta-object's class name, or ownerClass) to every name the table gives that class and
    // routine. afterPrinted, when given, runs after the pages of one of those names went to a
    // printer (never after a preview alone). The routine is detached when owner is destroyed.
    // False, attaching nothing, when the table has no such class and routine.
    bool attach(QObject *owner, const QString &routine, ReportRoutine fn,
                std::function<void()> afterPrinted = {});
    bool attach(QObject *owner, const QString &ownerClass, const QString &routine, ReportRoutine fn,
                std::function<void()> afterPrinted = {});
    // Detaches every routine of owner.
    void detach(QObject *owner);

    // True when a live window has attached the routine of this name.
    bool isAttached(const QString &name) const;

    // Runs the routine of exactly this name and gives its result; False when the name has no row
    // in the table or its window does not exist. Exceptions of the routine pass to the caller.
    bool run(const QString &name, TPrevX &canvas, const PrintSettings &settings) const;

    // Tells the owner of this name that its pages were printed.
    void notifyPrinted(const QString &name) const;

private:
    struct Attached {
        QPointer<QObject> owner;
        ReportRoutine fn;
        std::function<void()> afterPrinted;
    };
    const Attached *find(const QString &name) const;

    // key: owner class + "." + routine
    QHash<QString, Attached> m_attached;
};
