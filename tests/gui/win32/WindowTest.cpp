// The windows on Windows, through the real windows. The program runs its event loop on the main
// thread while a second thread drops, types with SendInput, clicks and reads the windows. Each
// suite runs in a process of its own (tests/gui/win32/CMakeLists.txt):
//
//   Windows.*           the main window: files dropped on a page, the keyboard
//   ExceptionReports.*  the framework's reports of exceptions that leave a handler
//   ProgressWindow.*    the progress window, without an event loop as an operation runs
//   MainWindow.*        the main window's frame, buttons, place, icon, tabs, show command
//   Arrows.*            the arrow keys on both pages (tests/support/ArrowOrder.h); with the
//                       variable PARVOLO_ARROW_PICTURES naming a folder, a picture of the window
//                       after each key goes there (BMP files: tests/gui/win32/arrow-pictures.sh)

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <new>

#include <gtest/gtest.h>

#include "files/CFileException.h"
#include "gui/CPropertySheet.h"
#include "gui/CWinApp.h"
#include "gui/CWnd.h"
#include "gui/WindowSystem.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"

#include <shlobj.h>  // DROPFILES
#include "../support/ArrowOrder.h"
#include "resource.h"

namespace {

// Waits up to five seconds for CONDITION.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Presses KEY with the modifier keys MODIFIERS held, as the keyboard does.
void Press(WORD key, std::vector<WORD> modifiers = {})
{
    std::vector<INPUT> inputs;
    auto add = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD modifier : modifiers)
        add(modifier, false);
    add(key, false);
    add(key, true);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        add(*it, true);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::wstring Text(HWND window)
{
    wchar_t text[512] = {};
    ::SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
}

struct BoxSearch {
    HWND sheet;
    HWND found = nullptr;
};

// A dialog with a visible OK button that is not the sheet (whose OK button is hidden) is a box.
BOOL CALLBACK FindBox(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<BoxSearch*>(data);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    const HWND ok = ::GetDlgItem(window, IDOK);
    if (window != search->sheet && std::wstring(name) == L"#32770" && ok && ::IsWindowVisible(ok)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

class Sheet {
public:
    Sheet(HWND sheet, DWORD thread) : m_sheet(sheet), m_thread(thread) {}

    HWND Page() const { return reinterpret_cast<HWND>(::SendMessageW(m_sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    HWND Item(int id) const { return ::GetDlgItem(Page(), id); }
    bool Checked(int id) const { return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Exists() const { return ::IsWindow(m_sheet); }
    HWND Handle() const { return m_sheet; }

    HWND Focus() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return ::GetGUIThreadInfo(m_thread, &info) ? info.hwndFocus : nullptr;
    }
    bool FocusOn(int id) const
    {
        return WaitFor([&] { return Focus() && Focus() == Item(id); });
    }

    // A message box of the program's thread, when one is up.
    HWND Box() const
    {
        BoxSearch search{m_sheet};
        ::EnumThreadWindows(m_thread, FindBox, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

private:
    HWND m_sheet;
    DWORD m_thread;
};

// Files dropped on a window as the shell hands them over: a DROPFILES block with the names in
// UTF-16, each ending in a null, and one more null at the end.
HDROP DropOf(const std::vector<std::wstring>& names)
{
    std::wstring list;
    for (const std::wstring& name : names)
        list += name + L'\0';
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    const HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

void DropAndCheck(const Sheet& sheet)
{
    const HWND page = sheet.Page();
    EXPECT_TRUE((::GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0) << "the Separate page takes dropped files";
    const std::wstring first = L"C:\\Pi\u00e8ces\\\u00dcn\u00ef \u20ac \u540d\u524d.bin";
    ::PostMessageW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({first, L"C:\\second.bin"})), 0);
    EXPECT_TRUE(WaitFor([&] { return Text(sheet.Item(IDC_PATH)) == first; })) <<
          "the first of the files dropped on it, a Unicode name, goes into its path field as it is";
    // A lone surrogate (half of a pair), which NTFS allows in a name, comes through unit for unit.
    const std::wstring lone = L"C:\\data\\s\xD800.bin";
    ::PostMessageW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({lone})), 0);
    EXPECT_TRUE(WaitFor([&] { return Text(sheet.Item(IDC_PATH)) == lone; })) <<
          "a dropped name with a lone surrogate goes into the path field unchanged, not with U+FFFD";
}

void TypeAndCheck(const Sheet& sheet)
{
    HWND const separate = sheet.Page();
    // Keys go to the foreground window.
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == sheet.Handle(); })) << "the main window is in the foreground";
    EXPECT_TRUE(sheet.FocusOn(IDC_BROWSE)) << "the first Tab stop, \"Select A File To Separate\", has the focus at start";

    Press(VK_TAB);
    Press(VK_TAB);
    EXPECT_TRUE(sheet.FocusOn(IDC_CUSTOM_BYTES)) << "two Tabs reach the custom size field";
    EXPECT_TRUE(WaitFor([&] { return sheet.Checked(IDC_SIZE_CUSTOM) && !sheet.Checked(IDC_SIZE_1440K); })) <<
          "the custom size field's focus chooses \"Custom (bytes)\"";

    Press(VK_TAB, {VK_CONTROL});
    const HWND unite = sheet.Page();
    EXPECT_TRUE(unite && unite != separate) << "Ctrl+Tab shows the Unite page";
    EXPECT_TRUE(sheet.FocusOn(IDC_START)) << "after Ctrl+Tab the focus is on the Unite page's first Tab stop, \"Start\"";
    Press('X');
    EXPECT_TRUE(Text(::GetDlgItem(separate, IDC_CUSTOM_BYTES)).empty()) << "a key typed then goes into no field of the hidden page";
    EXPECT_TRUE(Text(::GetDlgItem(unite, IDC_PATH)) == L"None Selected") << "nor into the Unite page's path field";

    Press(VK_TAB, {VK_CONTROL});
    EXPECT_TRUE(sheet.Page() == separate) << "Ctrl+Tab again shows the Separate page";
    EXPECT_TRUE(sheet.FocusOn(IDC_BROWSE)) << "the focus is on its first Tab stop, not back in the custom size field";
    EXPECT_TRUE(sheet.Checked(IDC_SIZE_1440K) && !sheet.Checked(IDC_SIZE_CUSTOM)) << "and \"1.44M\" is chosen again";
    Press('9');
    EXPECT_TRUE(Text(sheet.Item(IDC_CUSTOM_BYTES)).empty()) << "a digit typed then changes no size field";

    Press(VK_ESCAPE);
    EXPECT_TRUE(sheet.Exists() && sheet.Page() == separate && !sheet.Box()) << "Escape neither closes the window nor shows a box";

    // Backwards from the first Tab stop come the tabs, then the page's last Tab stop.
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_TRUE(WaitFor([&] { return sheet.Focus() == PropSheet_GetTabControl(sheet.Handle()); })) <<
          "Shift+Tab from the first Tab stop reaches the tabs";
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_TRUE(sheet.FocusOn(IDC_PATH)) << "Shift+Tab again reaches the path field";
    Press(VK_RETURN);
    EXPECT_TRUE(!WaitFor([&] { return sheet.Box() != nullptr; }) && sheet.Exists()) <<
          "Enter in the path field presses no button: no push button is a default button";

    Press(VK_TAB);
    Press(VK_TAB);
    Press(VK_TAB);
    EXPECT_TRUE(sheet.FocusOn(IDC_START)) << "the tabs, \"Select A File To Separate\" and \"Start\" follow the path field";
    Press(VK_RETURN);
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = sheet.Box()) != nullptr; })) << "Enter presses the focused \"Start\"";
    if (box) {
        EXPECT_TRUE(Text(box) == L"Error") << "its box is the error box of the file that is not found";
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); })) << "the box goes with OK";
    }

    Press(VK_NEXT, {VK_CONTROL});
    EXPECT_TRUE(sheet.Page() == unite && sheet.FocusOn(IDC_START)) << "Ctrl+Page Down shows the Unite page, the focus on it";
    Press(VK_TAB, {VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(sheet.Page() == separate && sheet.FocusOn(IDC_BROWSE)) << "Ctrl+Shift+Tab the Separate page";
    Press(VK_PRIOR, {VK_CONTROL});
    EXPECT_TRUE(sheet.Page() == unite && sheet.FocusOn(IDC_START)) << "Ctrl+Page Up the Unite page again";
    Press(VK_TAB, {VK_CONTROL});
    EXPECT_TRUE(sheet.Page() == separate && sheet.FocusOn(IDC_BROWSE)) << "and Ctrl+Tab the Separate page";

    Press(VK_TAB);
    Press(VK_TAB);
    Press(VK_TAB);
    EXPECT_TRUE(sheet.FocusOn(IDC_SIZE_CUSTOM)) << "Tab reaches the chosen size, \"Custom (bytes)\", after the custom size field";
    Press(VK_UP);
    EXPECT_TRUE(sheet.FocusOn(IDC_SIZE_ZIP) && sheet.Checked(IDC_SIZE_ZIP) && !sheet.Checked(IDC_SIZE_CUSTOM)) <<
          "Up moves to \"100M Zip\" and chooses it";

    Press(VK_TAB);
    EXPECT_TRUE(sheet.FocusOn(IDC_EXIT)) << "Tab then reaches \"Exit\"";
    Press(VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return !sheet.Exists(); })) << "Enter on \"Exit\" closes the window";
}

// Saves what the screen shows of WINDOW, frame and all, as a 24-bit BMP file NAME.
void SaveWindowPicture(HWND window, const std::wstring& name)
{
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as BMP files keep their rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    ::GdiFlush();
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    BITMAPFILEHEADER head{};
    head.bfType = 0x4D42;  // "BM"
    head.bfOffBits = sizeof head + sizeof info.bmiHeader;
    head.bfSize = head.bfOffBits + rowBytes * static_cast<DWORD>(height);
    if (FILE* file = _wfopen(name.c_str(), L"wb")) {
        std::fwrite(&head, sizeof head, 1, file);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file);
        std::fwrite(bits, rowBytes, static_cast<std::size_t>(height), file);
        std::fclose(file);
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

// Presses the keys of STEPS on page PAGE, each time checking where the focus went and which size
// is chosen; with a FOLDER, keeps a picture of the window after each key.
template <std::size_t N>
void WalkArrows(const Sheet& sheet, const char* page, const ArrowStep (&steps)[N], const std::wstring& folder)
{
    static const int sizes[] = {IDC_SIZE_720K, IDC_SIZE_1200K, IDC_SIZE_1440K, IDC_SIZE_ZIP, IDC_SIZE_CUSTOM};
    for (std::size_t i = 0; i < N; ++i) {
        const ArrowStep& step = steps[i];
        switch (step.key) {
        case ArrowTestKey::up: Press(VK_UP); break;
        case ArrowTestKey::down: Press(VK_DOWN); break;
        case ArrowTestKey::left: Press(VK_LEFT); break;
        case ArrowTestKey::right: Press(VK_RIGHT); break;
        case ArrowTestKey::tab: Press(VK_TAB); break;
        case ArrowTestKey::backTab: Press(VK_TAB, {VK_SHIFT}); break;
        }
        EXPECT_TRUE(sheet.FocusOn(step.focused)) << page << ", key " << i << ": the focus on control " << step.focused;
        if (step.checked) {
            EXPECT_TRUE(WaitFor([&] {
                return std::all_of(std::begin(sizes), std::end(sizes),
                                   [&](int id) { return sheet.Checked(id) == (id == step.checked); });
            })) << page << ", key " << i << ": size " << step.checked << " chosen, and only it";
        }
        if (!folder.empty()) {
            wchar_t name[64];
            std::swprintf(name, 64, L"\\%hs-%02zu.bmp", page, i + 1);
            SaveWindowPicture(sheet.Handle(), folder + name);
        }
    }
}

// The arrow keys on both pages, as the table shared with the Qt backend says.
void ArrowsAndCheck(const Sheet& sheet, const std::wstring& folder)
{
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == sheet.Handle(); })) << "the main window is in the foreground";
    EXPECT_TRUE(sheet.FocusOn(IDC_BROWSE)) << "the focus starts on \"Select A File To Separate\"";
    for (int i = 0; i < 4; ++i)
        Press(VK_TAB, {VK_SHIFT});
    ASSERT_TRUE(sheet.FocusOn(IDC_SIZE_1440K)) << "Shift+Tab reaches the chosen size, past the tabs, the path and \"Exit\"";
    if (!folder.empty())
        SaveWindowPicture(sheet.Handle(), folder + L"\\separate-00.bmp");
    WalkArrows(sheet, "separate", kSeparateArrows, folder);

    Press(VK_TAB, {VK_CONTROL});
    ASSERT_TRUE(sheet.FocusOn(IDC_START)) << "Ctrl+Tab shows the Unite page, the focus on \"Start\"";
    if (!folder.empty())
        SaveWindowPicture(sheet.Handle(), folder + L"\\unite-00.bmp");
    WalkArrows(sheet, "unite", kUniteArrows, folder);
}

// A page on the Separate template whose buttons throw: "Start" a file error, the browse button
// an out-of-memory error.
class ThrowingPage : public CPropertyPage {
public:
    ThrowingPage() : CPropertyPage(IDD_SEPARATE) {}

protected:
    void OnStart()
    {
        throw CFileException(CFileException::diskFull, ERROR_DISK_FULL, "C:\\full\\piece.0001",
                             CFileException::Action::write);
    }
    void OnBrowse() { throw std::bad_alloc(); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThrowingPage, CPropertyPage)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

class ThrowingSheet : public CPropertySheet {
public:
    ThrowingSheet()
    {
        Construct("Throwing", nullptr, 0);
        AddPage(&m_page);
        Create(nullptr, WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_DLGMODALFRAME);
    }

protected:
    void PostNcDestroy() override { delete this; }

private:
    ThrowingPage m_page;
};

// Clicks control ID of the page showing and returns the box that comes up; null when none does.
HWND ClickForBox(const Sheet& sheet, int id)
{
    ::PostMessageW(sheet.Item(id), BM_CLICK, 0, 0);
    HWND box = nullptr;
    WaitFor([&] { return (box = sheet.Box()) != nullptr; });
    return box;
}

std::wstring BoxText(HWND box)
{
    // The box's text is its static control without an icon.
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        ::GetClassNameW(child, name, 32);
        if (std::wstring(name) == L"Static" && !Text(child).empty())
            return Text(child);
    }
    return {};
}

HICON SystemIcon(int id)
{
    return ::LoadIconW(nullptr, MAKEINTRESOURCEW(id));
}

// The icon the box shows, as the system's shared icon.
HICON BoxIcon(HWND box)
{
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    return nullptr;
}

void ReportsAndCheck(const Sheet& sheet)
{
    HWND box = ClickForBox(sheet, IDC_START);
    EXPECT_TRUE(box != nullptr) << "a file error that leaves a click handler is reported in a box";
    if (box) {
        EXPECT_TRUE(Text(box) == L"parvolo_window_test") << "under the application's name";
        EXPECT_TRUE(BoxText(box).find(L"C:\\full\\piece.0001") != std::wstring::npos) << "naming the file";
        EXPECT_TRUE(BoxIcon(box) == SystemIcon(32513 /* IDI_HAND */)) << "with the stop icon";
        EXPECT_TRUE(::GetWindow(box, GW_OWNER) == sheet.Handle()) << "owned by the main window";
        EXPECT_TRUE(!(::GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST)) << "modal for the program only";
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !::IsWindow(box); });
    }
    box = ClickForBox(sheet, IDC_BROWSE);
    EXPECT_TRUE(box != nullptr) << "running out of memory in a click handler is reported in a box";
    if (box) {
        EXPECT_TRUE(BoxText(box) == L"Out of memory.") << "that says so";
        EXPECT_TRUE(BoxIcon(box) == SystemIcon(32515 /* IDI_EXCLAMATION */)) << "with the exclamation icon";
        EXPECT_TRUE((::GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) << "modal for the whole system";
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !::IsWindow(box); });
    }
    EXPECT_TRUE(sheet.Exists() && sheet.Page() != nullptr) << "and the program goes on";
}

// Whether WINDOW, frame and all, is centred on the work area of its monitor.
bool CentredOnWorkArea(HWND window)
{
    RECT frame{};
    ::GetWindowRect(window, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    return std::abs((frame.left + frame.right) - (area.left + area.right)) <= 2 &&
           std::abs((frame.top + frame.bottom) - (area.top + area.bottom)) <= 2;
}

// The progress window as an operation drives it: on this thread, with no event loop running.
void ProgressAndCheck(HWND mainWindow)
{
    HWND window = nullptr;
    {
        CProgressDlg progress;
        window = progress.GetSafeHwnd();
        EXPECT_TRUE(window && ::IsWindowVisible(window)) << "the progress window is on the screen once constructed";
        EXPECT_TRUE(window && !::GetUpdateRect(window, nullptr, FALSE)) << "and painted";
        EXPECT_TRUE(::GetWindow(window, GW_OWNER) == mainWindow) << "owned by the main window";
        EXPECT_TRUE(!(::GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU)) << "with no close box";

        EXPECT_TRUE(CentredOnWorkArea(window)) << "centred on the work area";

        const HWND bar = ::GetDlgItem(window, IDC_PROGRESS);
        const HWND status = ::GetDlgItem(window, IDC_STATUS);
        struct Step {
            float percent;
            int position;
        };
        for (const Step step : {Step{12.7f, 12}, Step{99.99f, 99}, Step{100.0f, 100}, Step{0.0f, 0}}) {
            progress.SetPercent(step.percent);
            char what[96];
            std::snprintf(what, sizeof what, "SetPercent(%g) puts the bar at %d, painted before it returns",
                          static_cast<double>(step.percent), step.position);
            EXPECT_TRUE(::SendMessageW(bar, PBM_GETPOS, 0, 0) == step.position && !::GetUpdateRect(bar, nullptr, FALSE)) << what;
        }
        progress.SetStatusText("Creating File:  12");
        EXPECT_TRUE(Text(status) == L"Creating File:  12" && !::GetUpdateRect(status, nullptr, FALSE)) <<
              "SetStatusText replaces the status line, painted before it returns";
    }
    EXPECT_TRUE(!::IsWindow(window)) << "the window goes with the object";
}

std::wstring TabText(HWND tabs, int index)
{
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    ::SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The main window as InitInstance makes it, read on this thread before any event loop runs.
void SheetAndCheck(CParvoloApp& app)
{
    const HWND window = app.m_pMainWnd->GetSafeHwnd();
    const Sheet sheet(window, ::GetCurrentThreadId());
    EXPECT_TRUE(Text(window) == L"Parvolo Version 4.0") << "the main window's caption";
    const DWORD style = ::GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && !(style & (WS_POPUP | WS_CHILD))) <<
          "an overlapped window with a title bar and a close box";
    EXPECT_TRUE(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME))) << "that cannot be minimised, maximised or sized";
    EXPECT_TRUE((::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0) << "with a dialog frame";
    EXPECT_TRUE(!::GetWindow(window, GW_OWNER) && !::GetParent(window)) << "and no owner";

    bool buttonsGone = true;
    for (int id : {IDOK, IDCANCEL, 0x3021, IDHELP}) {
        const HWND button = ::GetDlgItem(window, id);
        buttonsGone = buttonsGone && (!button || (!::IsWindowVisible(button) && !::IsWindowEnabled(button)));
    }
    EXPECT_TRUE(buttonsGone) << "no OK, Cancel, Apply or Help button";
    RECT client{};
    ::GetClientRect(window, &client);
    RECT ok{};
    if (const HWND button = ::GetDlgItem(window, IDOK)) {
        ::GetWindowRect(button, &ok);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&ok), 2);
        EXPECT_TRUE(client.bottom == ok.top) << "the window ends where the buttons would start";
    }
    RECT tabsRect{};
    const HWND tabs = reinterpret_cast<HWND>(::SendMessageW(window, PSM_GETTABCONTROL, 0, 0));
    ::GetWindowRect(tabs, &tabsRect);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&tabsRect), 2);
    EXPECT_TRUE(tabsRect.bottom <= client.bottom && client.bottom - tabsRect.bottom < 20) << "just below the pages";
    EXPECT_TRUE(CentredOnWorkArea(window)) << "centred on the work area";
    EXPECT_TRUE(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0) != 0) << "the program's icon as the small icon";
    EXPECT_TRUE(::SendMessageW(window, WM_GETICON, ICON_BIG, 0) == 0) << "and no big icon";

    EXPECT_TRUE(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) == 2 && TabText(tabs, 0) == L"Separate" &&
              TabText(tabs, 1) == L"Unite") <<
          "the tabs \"Separate\" and \"Unite\"";
    EXPECT_TRUE(Text(sheet.Item(IDC_PATH)) == L"None Selected" && sheet.Checked(IDC_SIZE_1440K)) <<
          "the Separate page showing, activated";
    ::SendMessageW(window, PSM_SETCURSEL, 1, 0);
    EXPECT_TRUE(Text(sheet.Item(IDC_PATH)) == L"None Selected" && sheet.Item(IDC_SIZE_1440K) == nullptr) <<
          "then the Unite page, activated";

    app.m_pMainWnd->DestroyWindow();
    EXPECT_TRUE(!::IsWindow(window) && app.m_pMainWnd == nullptr) << "the main window goes, and the application forgets it";

    app.m_nCmdShow = SW_SHOWMINIMIZED;
    app.InitInstance();
    EXPECT_TRUE(app.m_pMainWnd && ::IsIconic(app.m_pMainWnd->GetSafeHwnd())) << "a start as minimised shows it minimised";
    app.m_pMainWnd->DestroyWindow();
}

// The application of one test, named as the boxes of the framework show it, and its main window.
class WindowTest : public testing::Test {
protected:
    WindowTest() { AfxWinInit("parvolo_window_test"); }

    // Brings the main window up and into the foreground: the program's own (InitInstance), or
    // MAIN_WINDOW. Returns its window; null when none came up.
    HWND Start(CWnd* mainWindow = nullptr)
    {
        if (mainWindow)
            m_app.m_pMainWnd = mainWindow;
        else
            m_app.InitInstance();
        const HWND window = m_app.m_pMainWnd ? m_app.m_pMainWnd->GetSafeHwnd() : nullptr;
        if (window)
            ::SetForegroundWindow(window);
        return window;
    }

    // Runs the event loop on this thread while WORK works the main window WINDOW from a second
    // thread; then the window is closed, whatever failed, and the loop must end with code 0.
    void RunWhile(HWND window, const std::function<void(const Sheet&)>& work)
    {
        const Sheet sheet(window, ::GetCurrentThreadId());
        std::thread worker([&] {
            work(sheet);
            if (sheet.Exists())
                ::PostMessageW(window, WM_CLOSE, 0, 0);
        });
        const int status = m_app.Run();
        worker.join();
        EXPECT_EQ(status, 0) << "the event loop ends with exit code 0";
    }

    CParvoloApp m_app;
};

// One suite a process (tests/gui/win32/CMakeLists.txt), each with its own application.
using Windows = WindowTest;
using ExceptionReports = WindowTest;
using ProgressWindow = WindowTest;
using MainWindow = WindowTest;
using Arrows = WindowTest;

}  // namespace

TEST_F(Windows, TakeDroppedFilesAndTheKeyboard)
{
    const HWND window = Start();
    ASSERT_TRUE(window) << "the main window comes up";
    RunWhile(window, [](const Sheet& sheet) {
        DropAndCheck(sheet);
        TypeAndCheck(sheet);
    });
}

TEST_F(ExceptionReports, AreBoxesAfterWhichTheProgramGoesOn)
{
    const HWND window = Start(new ThrowingSheet);
    ASSERT_TRUE(window) << "the main window comes up";
    RunWhile(window, ReportsAndCheck);
}

TEST_F(ProgressWindow, ShowsEveryChangeWithoutAnEventLoop)
{
    const HWND window = Start();
    ASSERT_TRUE(window) << "the main window comes up";
    ProgressAndCheck(window);
    m_app.m_pMainWnd->DestroyWindow();
}

TEST_F(MainWindow, HasItsFrameTabsPlaceIconAndShowCommand)
{
    ASSERT_TRUE(Start()) << "the main window comes up";
    SheetAndCheck(m_app);
}

TEST_F(Arrows, MoveAsTheTableSharedWithQtSays)
{
    const HWND window = Start();
    ASSERT_TRUE(window) << "the main window comes up";
    std::wstring folder;
    if (const char* pictures = std::getenv("PARVOLO_ARROW_PICTURES"))
        for (const char* c = pictures; *c; ++c)
            folder.push_back(static_cast<wchar_t>(*c));
    RunWhile(window, [&](const Sheet& sheet) { ArrowsAndCheck(sheet, folder); });
}

int main(int argc, char* argv[])
{
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
