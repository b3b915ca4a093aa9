#pragma once
// Icons of the program's resources.

#include <QIcon>

#include "gui/WindowSystem.h"

// The icon ID of the program's resources, with every image its file holds; null when there is
// none or it cannot be read. Loaded once and shared; it lives as long as the application.
HICON LoadIconResource(UINT id);

// The icon behind HANDLE; a null icon for a null handle.
QIcon IconOf(HICON handle);
