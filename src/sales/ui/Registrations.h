#pragma once

class WindowRegistry;

// The windows of sales that the main window's actions open.
void RegisterSalesWindows(WindowRegistry &registry);
