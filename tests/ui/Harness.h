#pragma once
// What the tests of the program's windows share: the harness of the window tests, with the
// program's application object as the one a TestProgram runs unless a test names another.

#include "../gui/qt/Harness.h"

#include "ParvoloApp.h"

template <class App = CParvoloApp>
class TestProgram;
