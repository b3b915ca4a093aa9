#pragma once
// Window, dialog and control styles as dialog templates carry them: the platform's (Platform.h).

#include "Platform.h"
