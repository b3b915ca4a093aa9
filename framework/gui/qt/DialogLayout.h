#pragma once
// Dialog templates on this system: the font a template is shown in, and its dialog units.

#include <QFont>
#include <QRect>

#include "gui/DialogTemplate.h"
#include "gui/internal/Templates.h"

// The font a template names (or the dialog font when it names none), with the name mapped to a
// face of this system whose metrics match: the layouts were made for those metrics. Its size grows
// with the desktop's font (DesktopFontGrowth), and with it the dialog units of every layout.
QFont DialogFont(const DialogTemplate& dialog);

// How much larger than the usual the desktop's font is (the application's default font, which the
// platform theme takes from the desktop, as the message boxes show it): its size over
// kUsualDesktopPoints, and 1 for a font of that size or smaller.
double DesktopFontGrowth();

// NOTE: The desktops' own defaults lie between 9 and 11 points; at those the windows keep the
// layouts as they were made.
constexpr double kUsualDesktopPoints = 11.0;

// Pixels of dialog units: x * baseX / 4 and y * baseY / 8, rounded, where baseX is the average
// width of the font's Latin letters and baseY its height.
struct DialogUnits {
    int baseX;
    int baseY;

    static DialogUnits Of(const QFont& font);
    int ToX(int x) const;
    int ToY(int y) const;
    QRect ToRect(int x, int y, int cx, int cy) const { return {ToX(x), ToY(y), ToX(cx), ToY(cy)}; }
};
