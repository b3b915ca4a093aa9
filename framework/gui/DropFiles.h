#pragma once
// Files dropped on a window from a file manager. A window takes them with ON_WM_DROPFILES() in its
// message map (MessageMap.h) and a member `void OnDropFiles(HDROP drop)`, called once per drop
// that carries at least one local file; addresses that name no local file are left out of it.

#include "base/CString.h"
#include "gui/WindowSystem.h"

inline constexpr UINT kDragQueryCount = 0xFFFFFFFF;

// With INDEX kDragQueryCount: the number of files DROP holds. Otherwise copies the local path of
// file INDEX (from 0, in the order of the drop) into PATH and returns its length in bytes; for an
// INDEX past the last file, PATH is emptied and 0 returned.
UINT DragQueryFile(HDROP drop, UINT index, CString& path);
