#pragma once
// What the program sets in its environment before Qt connects to the display. The benchmark sets
// up the same, so that it measures the windows as the program shows them.

#include <string>

// Call before the QApplication is constructed.
void PrepareDisplayEnvironment();

// Chooses the window systems that Qt is to try, in this order: a Wayland compositor, then an X
// server (QT_QPA_PLATFORM, unless the user has set it), of those that are there and whose Qt
// plugin is installed. Returns what is missing when neither is, for the user to read: Qt would
// end the program with an abort. Call before the QApplication is constructed.
std::string ChooseWindowSystem();
