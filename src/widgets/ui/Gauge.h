#pragma once

#include <QProgressBar>

#include <algorithm>

// The gauge of the status bar and the progress dialog: a bar without text, progress 0..maxValue.
class Gauge : public QProgressBar {
    Q_OBJECT
public:
    explicit Gauge(QWidget *parent = nullptr) : QProgressBar(parent)
    {
        setTextVisible(false);
        setRange(0, 100);
        setValue(0);
    }
    int maxValue() const { return maximum(); }
    void setMaxValue(int value) { setMaximum(value > 0 ? value : 1); }
    int progress() const { return value(); }
    void setProgress(int value) { setValue(std::clamp(value, minimum(), maximum())); }
};

using TGauge = Gauge;
