#pragma once

class WindowRegistry;

// The register windows: the customer register, the goods register and the code registers.
void RegisterMastersWindows(WindowRegistry &registry);
