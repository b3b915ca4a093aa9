#pragma once
// What assistive technology reads of the layer's windows, beyond the controls (Controls.cpp):
// top-level windows are frames or dialogs named by their captions, and a message box is an alert
// whose text is spoken with it.

// Installs the layer's accessibility for windows; idempotent.
void InstallWindowAccessibility();
