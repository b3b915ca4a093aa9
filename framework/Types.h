#pragma once
// The framework's basic types and constants, as the program uses them: the platform's (Platform.h).

#include "Platform.h"
