#pragma once
// What the two pages do alike: their path field and their Exit button.

#include "gui/CWnd.h"
#include "gui/DropFiles.h"

// The path field's text after every activation of a page.
inline constexpr char kNoneSelected[] = "None Selected";

// Gives PAGE's path field NAME for assistive technology: what the field holds. (By its place it
// would be named after the browse button beside it, which has that name already.)
void NamePathField(CWnd& page, LPCTSTR name);

// Runs the open-file dialog titled TITLE, owned by the main window, and puts the full path it
// returns into PAGE's path field. Its result is not examined: after a cancel the path, and so the
// field, is empty. A typed name of a file that does not exist is taken as well.
void BrowseIntoPathField(CWnd& page, LPCTSTR title);

// Puts the path of the first file dropped into PAGE's path field.
void DropIntoPathField(CWnd& page, HDROP drop);

// Sends WM_CLOSE to PAGE's parent, the main window, which ends the program. When this returns the
// main window and PAGE are gone: the caller touches nothing of the page afterwards.
void CloseMainWindow(CWnd& page);
