#pragma once

class WindowRegistry;

// The windows of the application core: the company information, the new-database and update
// dialogs, the options dialog's stand-in and the exit backup.
void RegisterCoreWindows(WindowRegistry &registry);
// Every area's windows, as the program registers them at start-up.
void RegisterAllWindows(WindowRegistry &registry);
