#include "gui/qt/DialogLayout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "gui/WindowSystem.h"

namespace {

// Template font names and the faces that stand in for them here.
struct FontSubstitute {
    const char* name;
    const char* face;
};

// NOTE: DejaVu Sans Condensed at 8 points has the base units of the templates' font (6 by 13),
// so every text fits where the layouts put it.
constexpr FontSubstitute kFontSubstitutes[] = {
    {"MS Sans Serif", "DejaVu Sans Condensed"},
};

constexpr char kDefaultDialogFont[] = "MS Sans Serif";
constexpr int kDefaultPointSize = 8;

}  // namespace

QFont DialogFont(const DialogTemplate& dialog)
{
    const bool named = (dialog.style & DS_SETFONT) && dialog.fontName;
    const char* name = named ? dialog.fontName : kDefaultDialogFont;
    const int points = named ? dialog.pointSize : kDefaultPointSize;
    QString face = QString::fromUtf8(name);
    for (const FontSubstitute& row : kFontSubstitutes)
        if (strcasecmp(row.name, name) == 0)
            face = QString::fromUtf8(row.face);
    QFont font(face);
    // A point size becomes whole pixels the way Windows rounds it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPixelSize(static_cast<int>(std::lround(points * DesktopFontGrowth() * dpi / 72.0)));
    return font;
}

double DesktopFontGrowth()
{
    const QFont desktop = QGuiApplication::font();
    double points = desktop.pointSizeF();
    if (points <= 0 && desktop.pixelSize() > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        points = desktop.pixelSize() * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0);
    }
    return std::max(1.0, points / kUsualDesktopPoints);
}

DialogUnits DialogUnits::Of(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int DialogUnits::ToX(int x) const { return static_cast<int>(std::lround(x * baseX / 4.0)); }
int DialogUnits::ToY(int y) const { return static_cast<int>(std::lround(y * baseY / 8.0)); }
