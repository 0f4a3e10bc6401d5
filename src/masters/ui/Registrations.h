#pragma once

class WindowRegistry;

// The register windows: the customer register.
void RegisterMastersWindows(WindowRegistry &registry);
