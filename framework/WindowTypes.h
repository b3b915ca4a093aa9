#pragma once
// Handles, show commands and the window messages that the program sends. No Qt in here: the
// program compiles against these declarations whatever backend draws the windows.

#include "Types.h"

// A window of the layer. Null when a window object has no window (not yet created, or destroyed).
struct WindowRecord;
using HWND = WindowRecord*;

// An icon loaded from the program's resources. Loaded icons are shared and live as long as the
// application; nobody destroys them.
struct IconRecord;
using HICON = IconRecord*;

// Files dropped on a window, valid during the window's OnDropFiles (DropFiles.h).
struct DropRecord;
using HDROP = DropRecord*;

inline constexpr int kNoControlId = -1;  // a control, or a message map entry, that no identifier names

inline constexpr int IDCANCEL = 2;

// Show commands, for CWnd::ShowWindow and CWinApp::m_nCmdShow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Messages that CWnd::SendMessage handles.
inline constexpr UINT WM_CLOSE = 0x0010;      // destroys the window, asking nothing
inline constexpr UINT WM_NEXTDLGCTL = 0x0028; // LPARAM TRUE: focuses the control whose HWND is WPARAM
inline constexpr UINT WM_SETICON = 0x0080;    // WPARAM ICON_SMALL or ICON_BIG, LPARAM the HICON
inline constexpr UINT WM_DROPFILES = 0x0233;  // files dropped on the window; for message maps only
inline constexpr UINT PBM_SETPOS = 0x0402;    // progress bar: WPARAM the new position; returns the old

inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
