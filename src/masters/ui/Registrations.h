#pragma once

class WindowRegistry;

// The register windows: the customer, supplier, food and goods registers and the code registers.
void RegisterMastersWindows(WindowRegistry &registry);
