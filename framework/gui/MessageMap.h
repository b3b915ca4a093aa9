#pragma once
// Message maps: a static table per window class that binds a control's notification to a member
// handler. The framework looks a notification up in the class's table, then in its base's, and
// calls the first handler that matches; a notification that no table names is ignored.
//
//   class CMyPage : public CPropertyPage { ... void OnStart(); DECLARE_MESSAGE_MAP() };
//
//   BEGIN_MESSAGE_MAP(CMyPage, CPropertyPage)
//       ON_BN_CLICKED(IDC_START, OnStart)
//       ON_WM_DROPFILES()
//   END_MESSAGE_MAP()

#include "gui/WindowSystem.h"

class CWnd;

using MessageHandler = void (CWnd::*)();
using DropFilesHandler = void (CWnd::*)(HDROP drop);

struct MessageMapEntry {
    UINT code;
    int controlId;
    MessageHandler handler;  // a control's notification; null in the other entries
    DropFilesHandler dropFiles = nullptr;  // WM_DROPFILES; null in the other entries
    // The entry that ends a table has neither handler.
    bool Ends() const { return !handler && !dropFiles; }
};

struct MessageMap {
    const MessageMap* base;  // the base class's map; null for CWnd's
    const MessageMapEntry* entries;
};

#define DECLARE_MESSAGE_MAP()                       \
protected:                                          \
    static const MessageMap* GetThisMessageMap();   \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                           \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
    const MessageMap* theClass::GetThisMessageMap()                                      \
    {                                                                                    \
        using ThisClass = theClass;                                                      \
        using TheBaseClass = baseClass;                                                  \
        static const MessageMapEntry entries[] = {

#define ON_BN_CLICKED(id, memberFunction) \
    {BN_CLICKED, id, static_cast<MessageHandler>(&ThisClass::memberFunction)},

#define ON_EN_SETFOCUS(id, memberFunction) \
    {EN_SETFOCUS, id, static_cast<MessageHandler>(&ThisClass::memberFunction)},

// Files dropped on the window from a file manager: OnDropFiles(HDROP) receives their local paths
// (DropFiles.h). A window whose map has this entry accepts such drops, on itself and on its
// controls; without it, it accepts none.
#define ON_WM_DROPFILES() \
    {WM_DROPFILES, kNoControlId, nullptr, static_cast<DropFilesHandler>(&ThisClass::OnDropFiles)},

#define END_MESSAGE_MAP()                                                          \
            {0, 0, nullptr}};                                                      \
        static const MessageMap map{TheBaseClass::GetThisMessageMap(), entries};   \
        return &map;                                                               \
    }
