#pragma once
// Window, dialog and control styles as dialog templates carry them. Only the bits that the layer
// gives a meaning are named here.

#include "Types.h"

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
