#include "gui/qt/DisplayEnvironment.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

#include <cstring>
#include <vector>

#include <xcb/xcb.h>

void PrepareDisplayEnvironment()
{
    // NOTE: With shared-memory images the X11 backend waits for the server after each paint
    // before it paints the same place again: a round trip for every move of a progress bar. The
    // program's windows are small, so plain image transfers are cheaper (measured by the
    // benchmark, bench/run.sh).
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

namespace {

// Whether Qt's platform plugin FILE is installed, in Qt's folder or one of QT_PLUGIN_PATH.
bool HasPlatformPlugin(const char* file)
{
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + QLatin1String("/platforms/") + QLatin1String(file)))
            return true;
    return false;
}

// Whether a Wayland compositor answers where a client looks for it (WAYLAND_DISPLAY, by default
// "wayland-0", in XDG_RUNTIME_DIR unless it is a path); else why not, in MISSING.
bool WaylandAnswers(std::string& missing)
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;  // a socket handed over by the compositor itself
    const bool named = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray name = named ? qgetenv("WAYLAND_DISPLAY") : QByteArray("wayland-0");
    QByteArray path = name;
    if (!name.startsWith('/')) {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            missing = named ? "no Wayland display (XDG_RUNTIME_DIR is not set)" : "no Wayland display (WAYLAND_DISPLAY is not set)";
            return false;
        }
        path = qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool answers = false;
    if (static_cast<std::size_t>(path.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        answers = socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (socket >= 0)
            ::close(socket);
    }
    if (!answers) {
        missing = !named ? std::string("no Wayland display (WAYLAND_DISPLAY is not set)")
                      : "no Wayland display answers at \"" + name.toStdString() + "\" (WAYLAND_DISPLAY)";
    }
    return answers;
}

// Whether the X server of DISPLAY answers; else why not, in MISSING.
bool X11Answers(std::string& missing)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        missing = "no X display (DISPLAY is not set)";
        return false;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!answers)
        missing = "no X display answers at \"" + qEnvironmentVariable("DISPLAY").toStdString() + "\" (DISPLAY)";
    return answers;
}

}  // namespace

std::string ChooseWindowSystem()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return {};
    struct WindowSystem {
        const char* platform;
        const char* plugin;
        const char* package;
        bool (*answers)(std::string& missing);
    };
    static constexpr WindowSystem kWindowSystems[] = {
        {"wayland", "libqwayland-generic.so", "Qt's Wayland plugin is not installed (Debian package qt6-wayland)",
         WaylandAnswers},
        {"xcb", "libqxcb.so", "Qt's X11 plugin is not installed (Debian package libqt6gui6)", X11Answers},
    };
    QByteArray chosen;
    std::vector<std::string> missing;
    for (const WindowSystem& system : kWindowSystems) {
        std::string why;
        if (!system.answers(why)) {
            missing.push_back(why);
        } else if (!HasPlatformPlugin(system.plugin)) {
            missing.emplace_back(system.package);
        } else {
            chosen += (chosen.isEmpty() ? "" : ";") + QByteArray(system.platform);
        }
    }
    if (chosen.isEmpty()) {
        std::string text = "no window system to show the windows on: ";
        for (std::size_t i = 0; i < missing.size(); ++i)
            text += (i ? "; " : "") + missing[i];
        return text;
    }
    // NOTE: Qt tries the platforms of the list in turn and takes the first that starts.
    qputenv("QT_QPA_PLATFORM", chosen);
    return {};
}
