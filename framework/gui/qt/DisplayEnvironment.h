#pragma once
// What the program sets in its environment before Qt connects to the display. The benchmark sets
// up the same, so that it measures the windows as the program shows them.

// Call before the QApplication is constructed.
void PrepareDisplayEnvironment();
