/*
 * Picks the control an arrow key moves to: ArrowTarget finds the bounds of the group around the
 * current control, then circles through it until TakesArrowFocus accepts one. It works on plain
 * data and changes no focus itself.
 */
#include "gui/internal/DialogArrows.h"

#include <string_view>

#include "gui/DialogTemplate.h"

namespace {

bool SameClass(const char* windowClass, std::string_view name)
{
    const std::string_view given = windowClass ? windowClass : "";
    if (given.size() != name.size())
        return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(given[i]) != lower(name[i]))
            return false;
    }
    return true;
}

}  // namespace

bool TakesArrowFocus(const ArrowStop& control)
{
    if (!control.enabled || !control.visible)
        return false;
    if (SameClass(control.windowClass, kStaticClass) || SameClass(control.windowClass, kProgressClass))
        return false;
    // The button type is a number, not a set of flags, so the masked bits are compared whole.
    return !(SameClass(control.windowClass, kButtonClass) && (control.style & BS_TYPEMASK) == BS_GROUPBOX);
}

std::size_t ArrowTarget(std::span<const ArrowStop> controls, std::size_t at, bool forward)
{
    if (at >= controls.size())
        return at;
    std::size_t first = at;
    while (first > 0 && !(controls[first].style & WS_GROUP))
        --first;
    std::size_t end = at + 1;
    while (end < controls.size() && !(controls[end].style & WS_GROUP))
        ++end;
    const std::size_t count = end - first;
    for (std::size_t step = 1; step < count; ++step) {
        // Adding count - step goes backward without a negative difference. For a group at 2 to 5
        // and at = 5, the first step forward gives 2 + (3 + 1) % 4 = 2, and backward 2 + (3 + 3) %
        // 4 = 4.
        const std::size_t index = first + (at - first + (forward ? step : count - step)) % count;
        if (TakesArrowFocus(controls[index]))
            return index;
    }
    return at;
}
