#pragma once
// The window system's vocabulary: the handles, messages, styles and constants that the window
// classes take and give. Every header of gui/ includes this one.
//
// On Windows they are the system's own, from <windows.h> and the common controls and dialogs
// headers. Elsewhere the framework defines them itself, with the same names and values, so that
// the program compiles unchanged against either window system.
//
// The Win32 window classes call the W functions by their full names (texts are UTF-8, see
// base/Platform.h), so the system's A/W name macros that the window classes also use as member
// names (MessageBox, SendMessage, ...) are removed here, once: the members keep their plain names
// in every file, whatever that file includes afterwards.

#include "base/Platform.h"

#ifdef _WIN32

// The common controls' message macros send through this, also where a file included their header
// first; SendMessage is no name of the system's after the #undef below.
#undef SNDMSG
#define SNDMSG ::SendMessageW

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#undef MessageBox
#undef SendMessage
#undef GetDlgItemText
#undef SetDlgItemText
#undef LoadIcon
#undef DragQueryFile

#include <type_traits>
static_assert(std::is_same_v<LPCTSTR, const char*>, "the framework's texts are UTF-8");

#else  // the framework's own definitions, with the system's names and values

#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Handles: opaque to the program; each backend defines what they point to.
struct HWND__;
using HWND = HWND__*;  // a window; null when a window object has no window
struct HICON__;
using HICON = HICON__*;  // an icon of the program's resources; shared, lives as long as the program
struct HDROP__;
using HDROP = HDROP__*;  // files dropped on a window, valid during its OnDropFiles

// Message box kinds: one OK button, with or without an icon.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONSTOP = 0x00000010;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr int IDOK = 1;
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

// Notification codes of controls.
inline constexpr UINT BN_CLICKED = 0;  // a button was clicked
inline constexpr UINT EN_SETFOCUS = 0x0100;  // an edit field received the keyboard focus

// Window, dialog and control styles as dialog templates carry them. Only the bits that the
// framework gives a meaning are named here.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;  // a title bar
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;  // a system menu and a close box
inline constexpr DWORD WS_THICKFRAME = 0x00040000;  // a sizing border
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;  // reached by Tab; otherwise focused by a click only
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;  // on a window with a caption
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;  // on a window with a caption

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;

inline constexpr DWORD DS_SETFONT = 0x00000040;  // the template names its font
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD DS_CENTER = 0x00000800;  // centred on the work area of the screen

// Buttons: the low four bits are the button's type.
inline constexpr DWORD BS_TYPEMASK = 0x0000000F;
inline constexpr DWORD BS_PUSHBUTTON = 0x00000000;
inline constexpr DWORD BS_GROUPBOX = 0x00000007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009;

inline constexpr DWORD ES_AUTOHSCROLL = 0x00000080;

inline constexpr DWORD SS_LEFT = 0x00000000;

// Open-file dialog flags.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;  // a save dialog asks before replacing
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;  // no "open as read-only" choice
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;  // without it a typed missing name is accepted

#endif

// The framework's own, on every platform.
inline constexpr int kNoControlId = -1;  // a control, or a message map entry, that no identifier names
