#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A titled group of radio buttons whose choice is an item index (-1 when none is checked), laid out
// in one or more columns.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(const QString &title, const QStringList &items = {}, int columns = 1, QWidget *parent = nullptr);

    void setItems(const QStringList &items, int columns = 1);
    int count() const;
    QRadioButton *button(int index) const;
    int itemIndex() const;
    // An index outside the items checks none.
    void setItemIndex(int index);

Q_SIGNALS:
    void itemIndexChanged(int index);

private:
    QButtonGroup *m_group;
};
