#pragma once
// Inside the framework only: the rules of dialog templates that every backend follows alike.

#include "gui/DialogTemplate.h"
#include "gui/WindowSystem.h"

// The template ID among the program's resources; null when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);

// The styles of a property sheet's window, from the styles ASKED of CPropertySheet::Create and
// TEMPLATE_STYLE, those of the system's own template for sheets: the caller's window styles (the
// upper 16 bits) replace the template's; the template's dialog styles (the lower 16 bits) are
// kept, except DS_MODALFRAME, which is dropped.
DWORD SheetWindowStyle(DWORD asked, DWORD templateStyle);
