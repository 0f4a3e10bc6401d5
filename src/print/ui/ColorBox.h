#pragma once

#include <QColor>
#include <QComboBox>

// A drop-down list of colours with a swatch and a name each: the sixteen standard colours and four
// more. A colour that is not in the list is added as "その他" when it is selected.
class ColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColorBox(QWidget *parent = nullptr);

    QColor Selected() const;
    void SetSelected(const QColor &color);

private:
    void addColor(const QColor &color, const QString &name);
};
