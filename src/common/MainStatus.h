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
    // The store in use as panel 0 names it when no window's own text stands there (ShowStoreStatus).
    QString storeText;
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
// Names the store in use in panel 0 (where it lives, and that it may only be read where that is so;
// empty while no store is open) and keeps the text for ResetMainStatus.
void ShowStoreStatus(const QString &text);
// The status bar as a closing window leaves it: the store in use named in panel 0 again, the other
// panels and the status icon empty.
void ResetMainStatus();
void SetStatusPanelText(int panel, const QString &text);
void ShowStatusIcon(int index);
// The reference mark ("参照", icon 1) of a register or slip window in reference mode.
void ShowReadOnlyMark();
void ShowMainGauge(int maximum);
void SetMainGaugeProgress(int value);
void HideMainGauge();
