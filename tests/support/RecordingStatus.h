#pragma once

#include "common/MainStatus.h"

#include <QHash>
#include <QString>

// The main window's status bar as the windows write it, installed for the recorder's lifetime: the
// panels' texts and the status icon shown last.
class RecordingStatus : public MainStatusSink {
public:
    RecordingStatus() { m_previous = SetMainStatusSink(this); }
    ~RecordingStatus() override { SetMainStatusSink(m_previous); }
    RecordingStatus(const RecordingStatus &) = delete;
    RecordingStatus &operator=(const RecordingStatus &) = delete;

    void setPanelText(int panel, const QString &text) override { panels[panel] = text; }
    QString panelText(int panel) const override { return panels.value(panel); }
    void showStatusIcon(int index) override { icon = index; }
    void showGauge(int) override {}
    void setGaugeProgress(int) override {}
    void hideGauge() override {}

    QHash<int, QString> panels;
    int icon = -1;

private:
    MainStatusSink *m_previous = nullptr;
};
