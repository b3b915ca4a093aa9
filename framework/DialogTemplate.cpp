// Looking dialog templates up among the program's resources, the same on every backend.

#include "Templates.h"

const DialogTemplate* FindDialogTemplate(UINT id)
{
    for (const DialogTemplate& dialog : ProgramResources().dialogs)
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}
