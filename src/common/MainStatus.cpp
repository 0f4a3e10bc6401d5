/*
 * Passes status-bar and gauge requests on to the one sink held in g_status and drops them while
 * none is installed. The store text is kept on the sink, not here, so a newly installed sink
 * brings its own.
 */
#include "common/MainStatus.h"

namespace {
MainStatusSink *g_status = nullptr;
constexpr int kPanels = 7;
} // namespace

// Ownership stays with the caller, who must put the returned sink back before destroying the
// installed one, or later calls reach a dead object.
MainStatusSink *SetMainStatusSink(MainStatusSink *sink)
{
    MainStatusSink *previous = g_status;
    g_status = sink;
    return previous;
}

MainStatusSink *MainStatus()
{
    return g_status;
}

void SetMainStatusText(const QString &text)
{
    SetStatusPanelText(0, text);
}

void ShowStoreStatus(const QString &text)
{
    if (!g_status)
        return;
    g_status->storeText = text;
    g_status->setPanelText(0, text);
}

void ResetMainStatus()
{
    if (!g_status)
        return;
    // The kept text returns to panel 0, so the loop starts at 1.
    ShowStoreStatus(g_status->storeText);
    for (int i = 1; i < kPanels; ++i)
        g_status->setPanelText(i, QString());
    g_status->showStatusIcon(-1);
}

void SetStatusPanelText(int panel, const QString &text)
{
    if (g_status)
        g_status->setPanelText(panel, text);
}

void ShowStatusIcon(int index)
{
    if (g_status)
        g_status->showStatusIcon(index);
}

void ShowReadOnlyMark()
{
    if (g_status)
        g_status->showReadOnlyMark();
}

void ShowMainGauge(int maximum)
{
    if (g_status)
        g_status->showGauge(maximum);
}

void SetMainGaugeProgress(int value)
{
    if (g_status)
        g_status->setGaugeProgress(value);
}

void HideMainGauge()
{
    if (g_status)
        g_status->hideGauge();
}
