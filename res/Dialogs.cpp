// The program's dialog templates and its icon: what the framework builds its windows from.

#include "gui/DialogTemplate.h"
#include "gui/WindowSystem.h"
#include "resource.h"

#include "EmbeddedIcon.h"

namespace {

constexpr char kFont[] = "MS Sans Serif";
constexpr short kFontPoints = 8;

constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPushButton = kControl | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kRadioButton = kControl | BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = kControl | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPage = WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT;

// The "Working..." window: a status line over a progress bar.
constexpr DialogItemTemplate kProgressItems[] = {
    {IDC_PROGRESS, kProgressClass, "", 3, 10, 125, 10, kControl | WS_BORDER},
    {IDC_STATUS, kStaticClass, "Creating File: 1", 42, 0, 68, 8, kControl | WS_GROUP | SS_LEFT},
};

// The radio buttons of the sizes are siblings of the group box, so they form one group.
constexpr DialogItemTemplate kSeparateItems[] = {
    {IDC_BROWSE, kButtonClass, "Select A File To Separate", 7, 7, 118, 14, kPushButton},
    {IDC_START, kButtonClass, "Start", 40, 104, 50, 14, kPushButton},
    {IDC_CUSTOM_BYTES, kEditClass, "", 95, 77, 70, 12, kEdit},
    {kNoControlId, kButtonClass, "File Size To Create:", 7, 29, 163, 63, kControl | BS_GROUPBOX},
    {IDC_SIZE_720K, kButtonClass, "720K", 19, 38, 33, 10, kRadioButton},
    {IDC_SIZE_1200K, kButtonClass, "1.2M", 19, 48, 32, 10, kRadioButton},
    {IDC_SIZE_1440K, kButtonClass, "1.44M", 19, 58, 36, 10, kRadioButton},
    {IDC_SIZE_ZIP, kButtonClass, "100M Zip", 19, 68, 46, 10, kRadioButton},
    {IDC_SIZE_CUSTOM, kButtonClass, "Custom (bytes)", 19, 78, 61, 10, kRadioButton},
    {IDC_EXIT, kButtonClass, "Exit", 105, 104, 50, 14, kPushButton},
    {IDC_PATH, kEditClass, "", 130, 7, 80, 14, kEdit},
};

// The Separate page's controls without the sizes, in another order: "Start" is the first Tab stop.
constexpr DialogItemTemplate kUniteItems[] = {
    {IDC_START, kButtonClass, "Start", 40, 104, 50, 14, kPushButton},
    {IDC_BROWSE, kButtonClass, "Select Any Piece Of A File To Unite", 7, 7, 118, 14, kPushButton},
    {IDC_EXIT, kButtonClass, "Exit", 105, 104, 50, 14, kPushButton},
    {IDC_PATH, kEditClass, "", 130, 7, 80, 14, kEdit},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_PROGRESS, "Working...", 0, 0, 132, 21,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0, kFont, kFontPoints,
     kProgressItems},
    {IDD_SEPARATE, "Separate", 0, 0, 217, 127, kPage, 0, kFont, kFontPoints, kSeparateItems},
    {IDD_UNITE, "Unite", 0, 0, 217, 127, kPage, 0, kFont, kFontPoints, kUniteItems},
};

constexpr IconResource kIcons[] = {
    {IDI_MAIN, kMainIconBytes},
};

constexpr ResourceSection kResources{kDialogs, kIcons};

// Handed over while the program starts, before main: every program that links the resources
// (parvolo, its tests, the benchmarks) has them from its first window on, and the framework
// depends on no program of its own.
[[maybe_unused]] const bool kHandedOver = (SetProgramResources(kResources), true);

}  // namespace
