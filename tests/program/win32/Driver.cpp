// Drives the real parvolo.exe through its windows, as a user would, and checks what it shows and
// what it writes:
//
//   parvolo_driver PARVOLO.EXE separate-unite   a separate and a unite whose files are compared
//   parvolo_driver PARVOLO.EXE input-errors     every input error box, and nothing written
//   parvolo_driver PARVOLO.EXE closing          Exit, the close box and Alt+F4 end with status 0
//   parvolo_driver PARVOLO.EXE browse           the open-file dialogs: a file picked, a cancel
//   parvolo_driver hold                          keeps a hidden window until it is ended
//
// The program is found by its process: its sheet (captioned with the program's caption), the page
// showing in it (PSM_GETCURRENTPAGEHWND), and the boxes and the progress window it opens. Only
// messages that Windows carries between processes are sent. A click that opens a modal box returns
// only when the box is dismissed, so clicks go from a second thread while this one reads and
// dismisses the box. Exit status 0 when every check held; each failed check prints a line starting
// with "FAIL".

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Messages.h"
#include "resource.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Control identifiers of the program's pages and progress window.
constexpr int kPath = IDC_PATH;
constexpr int kSize720K = IDC_SIZE_720K;
constexpr int kSize1440K = IDC_SIZE_1440K;
constexpr int kStart = IDC_START;
constexpr int kExit = IDC_EXIT;
constexpr int kProgressBar = IDC_PROGRESS;
constexpr int kStatus = IDC_STATUS;
constexpr int kSizeCustom = IDC_SIZE_CUSTOM;
constexpr int kCustomBytes = IDC_CUSTOM_BYTES;

// The caption of the program's main window and of its plain boxes.
const std::string kCaption = msg::kProgramCaption;

// How long any one wait lasts: long enough for Wine on a busy machine, short enough that a run
// which hangs fails within CTest's limit and says what it waited for.
constexpr auto kPatience = std::chrono::seconds(20);

int g_failures = 0;

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

void Check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++g_failures;
}

void CheckEqual(const std::string& actual, const std::string& expected, const std::string& what)
{
    if (actual == expected)
        Check(true, what + ": " + actual);
    else
        Check(false, what + ": \"" + actual + "\", expected \"" + expected + "\"");
}

// Waits until CONDITION holds or the patience runs out; returns whether it held.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

std::wstring ClassName(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The text of a window of another process, through WM_GETTEXT (GetWindowText would not ask an
// edit field of another process for its contents).
std::string Text(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length))
        return "<no answer>";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        10000, &copied);
    text.resize(copied);
    return Utf8(text);
}

void SetText(HWND window, const std::wstring& text)
{
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 10000,
                        &ignored);
}

LRESULT Send(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, 10000, &result);
    return static_cast<LRESULT>(result);
}

struct WindowSearch {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->pid && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

// The visible top-level windows of process PID.
std::vector<HWND> TopLevelWindows(DWORD pid)
{
    WindowSearch search{pid, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK AddEditText(HWND child, LPARAM fields)
{
    if (ClassName(child) == L"Edit" && IsWindowVisible(child))
        *reinterpret_cast<std::string*>(fields) += " edit=\"" + Text(child) + "\"";
    return TRUE;
}

// What is on the screen of process PID, for a failure message: each visible top-level window's
// class and title, with the texts of its edit fields.
std::string WindowsOf(DWORD pid)
{
    std::string out;
    for (HWND window : TopLevelWindows(pid)) {
        out += (out.empty() ? "" : "; ") + Utf8(ClassName(window)) + " \"" + Text(window) + "\"";
        std::string fields;
        EnumChildWindows(window, AddEditText, reinterpret_cast<LPARAM>(&fields));
        out += fields;
    }
    return out.empty() ? "no window" : out;
}

// A message box: a dialog window with an OK button to press. (The sheet has one too, hidden.)
bool IsMessageBox(HWND window)
{
    HWND ok = GetDlgItem(window, IDOK);
    return ClassName(window) == L"#32770" && ok != nullptr && IsWindowVisible(ok);
}

// The pixels of ICON drawn on the dialog colour, as a box shows it, WIDTH by HEIGHT.
std::vector<COLORREF> DrawnIcon(HICON icon, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
    DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The pixels on the screen under WINDOW.
std::vector<COLORREF> ScreenPixels(HWND window, int width, int height)
{
    RECT where;
    GetWindowRect(window, &where);
    HDC screen = GetDC(nullptr);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(screen, where.left + x, where.top + y));
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Which of the system's icons the icon control ICON shows, if any: an icon of another process
// cannot be looked into, so its pixels on the screen are compared with the icons drawn here. (No
// other test's window is on the screen meanwhile: see CMakeLists.txt.)
std::string IconKind(HWND icon)
{
    if (!icon || !IsWindowVisible(icon) || Send(icon, STM_GETICON) == 0)
        return "no icon";
    RECT size;
    GetClientRect(icon, &size);
    const struct {
        const char* name;
        LPCSTR id;
    } kinds[] = {{"stop icon", IDI_HAND},
                 {"exclamation icon", IDI_EXCLAMATION},
                 {"information icon", IDI_ASTERISK},
                 {"question icon", IDI_QUESTION}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<COLORREF> shown = ScreenPixels(icon, size.right, size.bottom);
        for (const auto& kind : kinds) {
            if (shown == DrawnIcon(LoadIconA(nullptr, kind.id), size.right, size.bottom))
                return kind.name;
        }
        Sleep(50);  // not painted yet
    }
    return "an icon of no kind known";
}

// What a message box shows, in one line as a user reads it: "[caption] text (icon)".
struct Box {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    std::string icon;

    std::string Line() const { return "[" + caption + "] " + text + " (" + icon + ")"; }
};

Box ReadBox(HWND window)
{
    Box box;
    box.window = window;
    box.owner = GetWindow(window, GW_OWNER);
    box.caption = Text(window);
    HWND icon = nullptr;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) != L"Static")
            continue;
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if ((style & SS_TYPEMASK) == SS_ICON)
            icon = child;
        else if (box.text.empty())
            box.text = Text(child);
    }
    box.icon = IconKind(icon);
    return box;
}

// A running parvolo.exe.
class Program {
public:
    Program(const std::wstring& exe, const fs::path& directory)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory.wstring().c_str(), &startup, &m_process)) {
            Check(false, "start " + Utf8(exe) + " (error " + std::to_string(GetLastError()) + ")");
            return;
        }
        WaitForInputIdle(m_process.hProcess, 10000);
        WaitFor([&] { return (m_sheet = FindSheet()) != nullptr || Ended(); });
        Check(m_sheet != nullptr, "the main window \"" + kCaption + "\" comes up" +
                                      (m_sheet ? "" : " (on the screen: " + WindowsOf(Pid()) + ")"));
    }
    ~Program()
    {
        if (m_process.hProcess) {
            if (!Ended())
                TerminateProcess(m_process.hProcess, 99);
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Running() const { return m_sheet != nullptr && !Ended(); }
    HWND Sheet() const { return m_sheet; }
    DWORD Pid() const { return m_process.dwProcessId; }

    bool Ended() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0; }

    // The exit status once the process has ended, or nothing when it does not end in time.
    std::optional<DWORD> ExitStatus() const
    {
        if (WaitForSingleObject(m_process.hProcess, 30000) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(m_process.hProcess, &status);
        return status;
    }

    HWND Page() const { return reinterpret_cast<HWND>(Send(m_sheet, PSM_GETCURRENTPAGEHWND)); }

    // Shows page INDEX (0 "Separate", 1 "Unite") the way the tabs do.
    HWND ShowPage(int index)
    {
        Send(m_sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
        return Page();
    }

    // The message boxes up, the newest first.
    std::vector<HWND> Boxes() const
    {
        std::vector<HWND> boxes;
        for (HWND window : TopLevelWindows(Pid()))
            if (window != m_sheet && IsMessageBox(window))
                boxes.push_back(window);
        return boxes;
    }

    HWND ProgressWindow() const
    {
        for (HWND window : TopLevelWindows(Pid()))
            if (GetDlgItem(window, kProgressBar) != nullptr)
                return window;
        return nullptr;
    }

    // Clicks BUTTON from a second thread and returns the box it opens, dismissed, with what the
    // progress window showed meanwhile; or no box when the click returned without one.
    struct Outcome {
        std::optional<Box> box;
        bool progressUp = false;
        std::string status;
        int bar = -1;
    };
    Outcome ClickForBox(HWND button)
    {
        Outcome outcome;
        std::atomic<bool> returned = false;
        std::thread click([&] {
            SendMessageW(button, BM_CLICK, 0, 0);
            returned = true;
        });
        WaitFor([&] { return returned || !Boxes().empty() || Ended(); });
        const std::vector<HWND> boxes = Boxes();
        if (!boxes.empty()) {
            outcome.box = ReadBox(boxes.front());
            if (HWND progress = ProgressWindow()) {
                outcome.progressUp = true;
                outcome.status = Text(GetDlgItem(progress, kStatus));
                outcome.bar = static_cast<int>(Send(GetDlgItem(progress, kProgressBar), PBM_GETPOS));
            }
            Send(GetDlgItem(outcome.box->window, IDOK), BM_CLICK);
        }
        if (!WaitFor([&] { return returned || Ended(); })) {
            Check(false, "the click returns once its box is dismissed (on the screen: " + WindowsOf(Pid()) + ")");
            TerminateProcess(m_process.hProcess, 98);
        }
        click.join();
        return outcome;
    }

    // Clicks BUTTON from a second thread, waits for the program's dialog captioned CAPTION, hands
    // it to WORK (which ends it) and waits for the click to return. False when no such dialog came.
    bool ClickForDialog(HWND button, const std::string& caption, const std::function<void(HWND)>& work)
    {
        std::atomic<bool> returned = false;
        std::thread click([&] {
            SendMessageW(button, BM_CLICK, 0, 0);
            returned = true;
        });
        HWND dialog = nullptr;
        WaitFor([&] {
            for (HWND window : TopLevelWindows(Pid()))
                if (window != m_sheet && Text(window) == caption)
                    dialog = window;
            return dialog != nullptr || returned || Ended();
        });
        if (dialog)
            work(dialog);
        if (!dialog)
            Check(false, "the dialog \"" + caption + "\" comes up (on the screen: " + WindowsOf(Pid()) + ")");
        if (!WaitFor([&] { return returned || Ended(); })) {
            Check(false, "the click returns once its dialog is closed (on the screen: " + WindowsOf(Pid()) + ")");
            TerminateProcess(m_process.hProcess, 98);
        }
        click.join();
        return dialog != nullptr;
    }

private:
    HWND FindSheet() const
    {
        for (HWND window : TopLevelWindows(Pid()))
            if (Text(window) == kCaption && ClassName(window) == L"#32770")
                return window;
        return nullptr;
    }

    PROCESS_INFORMATION m_process{};
    HWND m_sheet = nullptr;
};

std::vector<char> Pattern(std::size_t count, std::uint32_t seed)
{
    std::vector<char> bytes(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<char> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Listing(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(Utf8(entry.path().filename().wstring()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

// Puts PATH into the page's path field, picks size choice RADIO (0 for none, on the Unite page)
// with CUSTOM typed into the custom size field, and presses "Start".
Program::Outcome Start(Program& program, HWND page, const std::wstring& path, int radio = 0,
                       const std::wstring& custom = L"")
{
    SetText(GetDlgItem(page, kPath), path);
    if (radio) {
        Send(GetDlgItem(page, radio), BM_CLICK);
        if (radio == kSizeCustom)
            SetText(GetDlgItem(page, kCustomBytes), custom);
    }
    return program.ClickForBox(GetDlgItem(page, kStart));
}

void CheckBox(const Program& program, const Program::Outcome& outcome, const std::string& expected,
              const std::string& what)
{
    if (!outcome.box) {
        Check(false, what + ": no box came up");
        return;
    }
    CheckEqual(outcome.box->Line(), expected, what);
    if (outcome.box->owner != program.Sheet())
        Check(false, what + ": the box is not owned by the main window");
}

void ExitAndCheckStatus(Program& program, HWND page)
{
    Send(GetDlgItem(page, kExit), BM_CLICK);
    const std::optional<DWORD> status = program.ExitStatus();
    Check(status && *status == 0, "\"Exit\" ends the program with status 0" +
                                      (status ? " (status " + std::to_string(*status) + ")" : " (still running)"));
}

// A separate of a file of 3000000 bytes with "1.44M" and a unite of its pieces, then the same with
// a custom size on a file whose name is outside ASCII, typed relative to the program's folder.
void SeparateUnite(const std::wstring& exe)
{
    TempDir dir;
    const fs::path source = dir.path() / L"report 2026.dat";
    const std::vector<char> bytes = Pattern(3000000, 7);
    WriteBytes(source, bytes);

    Program program(exe, dir.path());
    if (!program.Running())
        return;
    HWND page = program.Page();
    CheckEqual(Text(GetDlgItem(page, kPath)), "None Selected", "the Separate page's path field at start");
    Check(Send(GetDlgItem(page, kSize1440K), BM_GETCHECK) == BST_CHECKED, "\"1.44M\" is chosen at start");

    Program::Outcome done = Start(program, page, source.wstring());
    CheckBox(program, done, "[Separation Sucessfull !] 3 Files Created Successfully ! (exclamation icon)",
             "separate with 1.44M");
    Check(done.progressUp, "the progress window is up while the done box shows");
    CheckEqual(done.status, "Creating File:  3", "the status line at the done box");
    // The last piece too is asked for in blocks up to the last one under 50000 bytes: 29 steps.
    CheckEqual(std::to_string(done.bar), "99", "the bar at the done box");
    Check(program.ProgressWindow() == nullptr, "the progress window is gone after the done box");

    const std::size_t size = 1457664;
    for (std::size_t i = 0; i < 3; ++i) {
        const fs::path piece = source.wstring() + L".000" + std::to_wstring(i);
        const std::vector<char> content = ReadBytes(piece);
        const std::size_t begin = i * size;
        const std::size_t end = std::min(bytes.size(), begin + size);
        Check(content == std::vector<char>(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(end)),
              "piece " + Utf8(piece.filename().wstring()) + " holds bytes " + std::to_string(begin) + " to " +
                  std::to_string(end) + " (" + std::to_string(content.size()) + " bytes)");
    }
    CheckEqual(Text(GetDlgItem(page, kPath)), Utf8(source.wstring()), "the path field after the separate");

    // The united file takes the source's name: the source is renamed, to compare against.
    const fs::path original = source.wstring() + L".original";
    fs::rename(source, original);
    page = program.ShowPage(1);
    CheckEqual(Text(page), "Unite", "the second page");
    CheckEqual(Text(GetDlgItem(page, kPath)), "None Selected", "the Unite page's path field when shown");
    done = Start(program, page, source.wstring() + L".0001");
    CheckBox(program, done, "[Uniting Successfull !] 3 Files United Successfully ! (exclamation icon)",
             "unite from piece 0001");
    CheckEqual(done.status, "Reading File:  3", "the status line at the done box");
    Check(ReadBytes(source) == bytes, "the united file equals the separated one, byte for byte");
    for (int i = 0; i < 3; ++i)
        Check(fs::exists(source.wstring() + L".000" + std::to_wstring(i)),
              "the unite leaves piece " + std::to_string(i));

    // Back on the Separate page: its fields are reset. A custom size, a name outside ASCII typed
    // relative to the program's current folder.
    page = program.ShowPage(0);
    CheckEqual(Text(page), "Separate", "the first page");
    CheckEqual(Text(GetDlgItem(page, kPath)), "None Selected", "the Separate page's path field when shown again");
    const std::wstring name = L"Gr\u00f6\u00dfe \u65e5\u672c \u2013 copy.bin";
    const std::vector<char> small = Pattern(250000, 11);
    WriteBytes(dir.path() / name, small);
    done = Start(program, page, name, kSizeCustom, L"100000");
    CheckBox(program, done, "[Separation Sucessfull !] 3 Files Created Successfully ! (exclamation icon)",
             "separate with 100000 bytes");
    std::vector<char> joined;
    for (int i = 0; i < 3; ++i) {
        const std::vector<char> part = ReadBytes(dir.path() / (name + L".000" + std::to_wstring(i)));
        Check(part.size() == (i < 2 ? 100000u : 50000u),
              "piece " + std::to_string(i) + " of the custom size holds " + std::to_string(part.size()) + " bytes");
        joined.insert(joined.end(), part.begin(), part.end());
    }
    Check(joined == small, "the pieces of the custom size joined are the file");

    // A name with a lone surrogate typed into the field names no file here, and "s\uFFFD.bin"
    // beside it, which the name once became on its way, is not cut in its place.
    const std::wstring other = L"s\xFFFD.bin";
    WriteBytes(dir.path() / other, Pattern(3000000, 13));
    done = Start(program, page, (dir.path() / L"s\xD800.bin").wstring(), kSize1440K);
    CheckBox(program, done, "[Error] File Not Found.  Please Select Another. (stop icon)",
             "separate of a name with a lone surrogate");
    Check(!fs::exists(dir.path() / (other + L".0000")), "the file with U+FFFD in its name is not cut");

    ExitAndCheckStatus(program, page);
}

// Every input error: its box, no progress window, and nothing written.
void InputErrors(const std::wstring& exe)
{
    TempDir dir;
    const fs::path shortFile = dir.path() / L"short.txt";
    WriteBytes(shortFile, Pattern(1000, 3));
    const fs::path nearly = dir.path() / L"nearly 720K.bin";
    WriteBytes(nearly, Pattern(730112 - 1, 5));

    Program program(exe, dir.path());
    if (!program.Running())
        return;
    const std::string notFound = "[Error] File Not Found.  Please Select Another. (stop icon)";
    const std::string invalid = "[Error] Invalid Characters Entered For Custom Size. (stop icon)";
    const std::string range = "[Error] Size Out of Range.  Must between 100000 and 999999999. (stop icon)";
    const std::string shorter =
        "[" + kCaption + "] File Size is Less than Disk Size.  There is no need to Separate file. (no icon)";
    const std::wstring missing = (dir.path() / L"missing.bin").wstring();

    struct Case {
        const char* what;
        std::wstring path;
        int radio;
        std::wstring custom;
        std::string expected;
    };
    const Case cases[] = {
        {"a missing file", missing, 0, L"", notFound},
        {"\"None Selected\" in the path field", L"None Selected", 0, L"", notFound},
        {"a folder", dir.path().wstring(), 0, L"", notFound},
        {"the device NUL", L"NUL", 0, L"", notFound},
        {"the device CON", L"CON", 0, L"", notFound},
        {"a missing file with an invalid custom size", missing, kSizeCustom, L"12a456", notFound},
        {"a custom size with a letter", shortFile.wstring(), kSizeCustom, L"12a456", invalid},
        {"a custom size with a blank in front", shortFile.wstring(), kSizeCustom, L" 123456", invalid},
        {"a custom size of five digits", shortFile.wstring(), kSizeCustom, L"12345", range},
        {"a custom size of ten digits", shortFile.wstring(), kSizeCustom, L"1234567890", range},
        {"an empty custom size", shortFile.wstring(), kSizeCustom, L"", range},
        {"a custom size below 100000", shortFile.wstring(), kSizeCustom, L"099999", range},
        {"a file smaller than 1.44M", shortFile.wstring(), kSize1440K, L"", shorter},
        {"a file one byte smaller than 720K", nearly.wstring(), kSize720K, L"", shorter},
        {"a file smaller than the custom size", shortFile.wstring(), kSizeCustom, L"100000", shorter},
    };
    const std::vector<std::string> before = Listing(dir.path());
    HWND page = program.Page();
    for (const Case& c : cases) {
        const Program::Outcome outcome = Start(program, page, c.path, c.radio, c.custom);
        CheckBox(program, outcome, c.expected, std::string("separate, ") + c.what);
        Check(!outcome.progressUp, std::string("no progress window for ") + c.what);
    }
    page = program.ShowPage(1);
    for (const Case& c : {Case{"a missing piece", missing, 0, L"", notFound},
                          Case{"\"None Selected\"", L"None Selected", 0, L"", notFound},
                          Case{"an empty path field", L"", 0, L"", notFound}}) {
        const Program::Outcome outcome = Start(program, page, c.path);
        CheckBox(program, outcome, c.expected, std::string("unite, ") + c.what);
        Check(!outcome.progressUp, std::string("no progress window for ") + c.what);
    }
    CheckEqual(Joined(Listing(dir.path())), Joined(before), "the folder after the errors");
    ExitAndCheckStatus(program, page);
}

// The first visible edit field among the descendants of WINDOW.
HWND FindEdit(HWND window)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        if (ClassName(child) == L"Edit")
            return child;
        if (HWND inner = FindEdit(child))
            return inner;
    }
    return nullptr;
}

// The file name field of an open-file dialog: the edit field of its combo box cmb13, or edt1 in
// dialogs of the older kind; else the first edit field there is.
HWND FileNameField(HWND dialog)
{
    constexpr int kCmb13 = 0x47c, kEdt1 = 0x480;
    if (HWND combo = GetDlgItem(dialog, kCmb13))
        if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr))
            return edit;
    if (HWND edit = GetDlgItem(dialog, kEdt1))
        return edit;
    return FindEdit(dialog);
}

// The browse buttons open the system's open-file dialog under their own titles; the file picked
// goes into the path field in full, and a cancel leaves the field empty.
void Browse(const std::wstring& exe)
{
    TempDir dir;
    const fs::path file = dir.path() / L"picked \u00e9t\u00e9.bin";
    WriteBytes(file, Pattern(1000, 9));
    Program program(exe, dir.path());
    if (!program.Running())
        return;
    for (int index : {0, 1}) {
        HWND page = program.ShowPage(index);
        const std::string title = index == 0 ? "Select A File To Separate" : "Select Any Piece Of A File To Unite";
        const bool opened = program.ClickForDialog(GetDlgItem(page, 1001), title, [&](HWND dialog) {
            // As a user does: the name typed into the file name field, "Open" pressed, and both
            // again while the dialog stays up, since a dialog that is still filling its lists may
            // put its own text into the field meanwhile.
            const bool closed = WaitFor([&] {
                if (!IsWindow(dialog) || !IsWindowVisible(dialog) || program.Ended())
                    return true;
                if (HWND name = FileNameField(dialog)) {
                    SetText(name, file.wstring());
                    if (Text(name) == Utf8(file.wstring()))
                        Send(GetDlgItem(dialog, IDOK), BM_CLICK);
                }
                Sleep(200);  // a dialog that took the name is closed by the next check
                return false;
            });
            if (!closed)
                Check(false, "the open-file dialog closes on \"Open\" with a file typed (on the screen: " +
                                 WindowsOf(program.Pid()) + ")");
        });
        Check(opened, "the open-file dialog \"" + title + "\" comes up");
        CheckEqual(Text(GetDlgItem(page, kPath)), Utf8(file.wstring()), "the path field after picking a file");

        const bool cancelled = program.ClickForDialog(GetDlgItem(page, 1001), title, [&](HWND dialog) {
            Send(GetDlgItem(dialog, IDCANCEL), BM_CLICK);
        });
        Check(cancelled, "the open-file dialog comes up again");
        CheckEqual(Text(GetDlgItem(page, kPath)), "", "the path field after a cancel");
    }
    ExitAndCheckStatus(program, program.Page());
}

// The ways out other than "Exit": the close box (the system close command) and Alt+F4.
void Closing(const std::wstring& exe)
{
    TempDir dir;
    {
        Program program(exe, dir.path());
        if (program.Running()) {
            PostMessageW(program.Sheet(), WM_SYSCOMMAND, SC_CLOSE, 0);
            const std::optional<DWORD> status = program.ExitStatus();
            Check(status && *status == 0, "the close box ends the program with status 0");
        }
    }
    {
        Program program(exe, dir.path());
        if (program.Running()) {
            // Alt+F4 reaches a window as this system key press.
            PostMessageW(program.Sheet(), WM_SYSKEYDOWN, VK_F4, 0x20000001);
            PostMessageW(program.Sheet(), WM_SYSKEYUP, VK_F4, static_cast<LPARAM>(0xE0000001u));
            const std::optional<DWORD> status = program.ExitStatus();
            Check(status && *status == 0, "Alt+F4 ends the program with status 0");
        }
    }
    {
        Program program(exe, dir.path());
        if (program.Running())
            ExitAndCheckStatus(program, program.ShowPage(1));
    }
}

// Keeps a hidden window, so that Wine's desktop stays up between the programs of a test run.
int Hold()
{
    CreateWindowExW(0, L"STATIC", L"parvolo_driver hold", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

// A path of the Linux side ("/work/...") as Windows sees it through Wine's drive Z:.
std::wstring WindowsPath(const std::string& path)
{
    std::wstring wide = Wide(path);
    if (!wide.empty() && wide.front() == L'/')
        wide = L"Z:" + wide;
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 2 && std::wstring(argv[1]) == L"hold")
        return Hold();
    if (argc != 3) {
        std::fprintf(stderr, "usage: parvolo_driver PARVOLO.EXE separate-unite|input-errors|closing|browse\n"
                             "       parvolo_driver hold\n");
        return 2;
    }
    const std::wstring exe = WindowsPath(Utf8(argv[1]));
    const std::string scenario = Utf8(argv[2]);
    if (scenario == "separate-unite")
        SeparateUnite(exe);
    else if (scenario == "input-errors")
        InputErrors(exe);
    else if (scenario == "closing")
        Closing(exe);
    else if (scenario == "browse")
        Browse(exe);
    else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    std::printf("%s: %d failed\n", scenario.c_str(), g_failures);
    return g_failures == 0 ? 0 : 1;
}
