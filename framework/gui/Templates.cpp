// The rules of dialog templates, the same on every window system.

#include "gui/internal/Templates.h"

namespace {

const ResourceSection* g_resources = nullptr;

}  // namespace

void SetProgramResources(const ResourceSection& resources) { g_resources = &resources; }

const ResourceSection& ProgramResources()
{
    static constexpr ResourceSection kNone{};
    return g_resources ? *g_resources : kNone;
}

const DialogTemplate* FindDialogTemplate(UINT id)
{
    for (const DialogTemplate& dialog : ProgramResources().dialogs)
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}

DWORD SheetWindowStyle(DWORD asked, DWORD templateStyle)
{
    return (asked & 0xFFFF0000) | (templateStyle & 0x0000FFFF & ~static_cast<DWORD>(DS_MODALFRAME));
}
