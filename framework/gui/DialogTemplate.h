#pragma once
// Dialog templates: the windows of the program as data. The framework builds a dialog, or a page of
// a property sheet, by walking its template; positions and sizes are in dialog units of the
// template's font (x * base width / 4, y * base height / 8 pixels).

#include <span>

#include "gui/WindowSystem.h"

// Window classes of the controls.
inline constexpr char kButtonClass[] = "BUTTON";
inline constexpr char kEditClass[] = "EDIT";
inline constexpr char kStaticClass[] = "STATIC";
inline constexpr char kProgressClass[] = "msctls_progress32";

struct DialogItemTemplate {
    int id;  // kNoControlId for a control that nothing addresses
    const char* windowClass;  // one of the classes above; the style picks the kind of button
    const char* text;
    short x, y, cx, cy;
    DWORD style;
};

struct DialogTemplate {
    UINT id;
    const char* caption;
    short x, y, cx, cy;  // cx, cy: the size of the client area
    DWORD style;
    DWORD exStyle;
    const char* fontName;  // used with DS_SETFONT
    short pointSize;
    std::span<const DialogItemTemplate> items;  // template order, which is also the Tab order
};

// An icon file (.ico) carried among the resources.
struct IconResource {
    UINT id;
    std::span<const unsigned char> ico;
};

// What the program carries as resources, the way an executable carries a resource section.
struct ResourceSection {
    std::span<const DialogTemplate> dialogs;
    std::span<const IconResource> icons;
};

// The program hands the framework its resources once, before its first window (res/ does so as
// the program starts); the framework looks templates and icons up in them and keeps no copy, so
// RESOURCES must live as long as the program. Until then there are none.
void SetProgramResources(const ResourceSection& resources);
const ResourceSection& ProgramResources();
