#pragma once

class WindowRegistry;

// The register windows: the customer, supplier and food registers.
void RegisterMastersWindows(WindowRegistry &registry);
