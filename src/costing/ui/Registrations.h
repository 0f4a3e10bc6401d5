#pragma once

class WindowRegistry;

// The windows of menu costing that the main window's actions open: the cost-ledger update.
void RegisterCostingWindows(WindowRegistry &registry);
