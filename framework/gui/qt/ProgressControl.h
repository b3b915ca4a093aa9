#pragma once
// The progress bar of a dialog template, drawn here.

#include <QWidget>

#include <algorithm>
#include <vector>

#include "gui/qt/WindowRecord.h"
#include "gui/qt/X11Fill.h"

// A progress bar over the range 0 to 100, drawn as blocks. A change of position repaints only the
// blocks between the old and the new end of the bar, at once; a change that moves no block
// repaints nothing.
// NOTE: Assistive technology is told of no change of position: the bar moves with each piece, back
// to the start at the next one, and a screen reader that spoke it would say numbers that jump back
// and forth, long after they held. It reads the position when it asks (the bar's value).
class ProgressControl final : public QWidget, public RecordLink {
public:
    ProgressControl(bool border, QWidget* parent);

    int Position() const { return m_position; }

    // Moves the bar to POSITION, clamped to the range; returns the previous position.
    int SetPosition(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;
    static constexpr int kBlockGap = 2;

    void ShowNow(const QRect& area, bool grown);
    bool FillNow(const QRect& area, QRgb background, QRgb block, bool grown);
    void Strip(QPoint origin, int scale, const QRect& area, QRgb background, QRgb block, bool blocksOnly,
               std::vector<SolidRect>& strip) const;
    QRect Interior() const { return m_border ? rect().adjusted(2, 2, -2, -2) : rect(); }
    int BlockWidth() const { return std::max(2, Interior().height() * 2 / 3); }
    int BlocksShown(int position) const;

    int m_position = kMinimum;
    std::vector<SolidRect> m_strip;  // FillNow's rectangles, kept for the next change
    QRect m_marked;  // marked for the toolkit's next paint (update) since its last one
    bool m_border;
};
