#pragma once

class WindowRegistry;

// The register windows: the customer and supplier registers.
void RegisterMastersWindows(WindowRegistry &registry);
