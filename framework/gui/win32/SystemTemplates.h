#pragma once
// Inside the Win32 window system: the program's dialog templates as the system's in-memory
// templates.

#include "gui/WindowSystem.h"

// The system's in-memory form (DLGTEMPLATEEX) of template ID of the program's resources, built
// once and kept for the program's life; null when there is no such template.
const DLGTEMPLATE* SystemDialogTemplate(UINT id);
