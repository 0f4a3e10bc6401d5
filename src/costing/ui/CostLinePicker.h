#pragma once

#include "costing/CostSheet.h"

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class Tdm;
struct Services;

// What the picker gives a line of a cost sheet: the line with the item's unit, price, yield and
// nutrients, the item's code and name, and for an ingredient what the remark column shows of it
// (by [Cost] Bikou; nullopt where the remark is left as it is).
struct PickedCostLine {
    CostLine line;
    QString itemCode;
    QString name;
    bool ingredient = false;
    std::optional<QString> remark;
};

// Picks an ingredient or a prepared component for line `current` of sheet `sheetNo` through the
// shared picker ("素材選択"), which never offers the sheet itself nor a sheet that uses it.
// startEdit is asked once something is picked, before the line changes; nullopt when nothing is
// picked, the sheet may not be edited, or the component can no longer be read (the error told).
std::optional<PickedCostLine> PickCostLine(Services &services, int sheetNo, const CostLine &current, int remarkMode,
                                           const std::function<int(QDialog &)> &runDialog,
                                           const std::function<bool()> &startEdit);
