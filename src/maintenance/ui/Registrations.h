#pragma once

class WindowRegistry;

// The windows of this folder that the main window's actions open.
void RegisterMaintenanceWindows(WindowRegistry &registry);
