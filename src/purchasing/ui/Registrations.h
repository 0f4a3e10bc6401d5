#pragma once

class WindowRegistry;

// The windows of purchasing that the main window's actions open.
void RegisterPurchasingWindows(WindowRegistry &registry);
