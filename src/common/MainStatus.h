#pragma once

#include <QString>

// The main window's status bar and gauge as the other windows and long operations see it. The main
// window installs itself as the sink; without one (in tests, in tools) every call does nothing.
//
// Panels: 0 the database location, a display period or elapsed seconds; 1 a record position or a
// count; 4 the status icon; 5 the edit state ("新規", "変更", "参照").
class MainStatusSink {
public:
    virtual ~MainStatusSink() = default;
    virtual void setPanelText(int panel, const QString &text) = 0;
    virtual QString panelText(int panel) const = 0;
    // Icon of the status image list in the icon slot; a negative index empties it.
    virtual void showStatusIcon(int index) = 0;
    // The status-bar gauge: shown with a maximum, advanced, and hidden (and reset) again.
    virtual void showGauge(int maximum) = 0;
    virtual void setGaugeProgress(int value) = 0;
    virtual void hideGauge() = 0;
    // The reference mark of a window whose data may not be changed: "参照" in panel 5 and icon 1.
    virtual void showReadOnlyMark()
    {
        setPanelText(5, QStringLiteral("参照"));
        showStatusIcon(1);
    }
};

MainStatusSink *SetMainStatusSink(MainStatusSink *sink);
MainStatusSink *MainStatus();

// Puts text into panel 0.
void SetMainStatusText(const QString &text);
// Empties the seven panels and the status icon.
void ResetMainStatus();
void SetStatusPanelText(int panel, const QString &text);
void ShowStatusIcon(int index);
// The reference mark ("参照", icon 1) of a register or slip window in reference mode.
void ShowReadOnlyMark();
void ShowMainGauge(int maximum);
void SetMainGaugeProgress(int value);
void HideMainGauge();
