#pragma once
// A line of static text of a dialog template, drawn here.

#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "gui/qt/Accessibility.h"
#include "gui/qt/WindowRecord.h"

class QPainter;

// A line of static text. It paints its whole rectangle itself (no parent background under it),
// and a new text is on the screen when SetText returns.
class StaticControl final : public QWidget, public RecordLink {
public:
    StaticControl(const QString& text, QWidget* parent);

    const QString& Text() const { return m_text; }
    void SetText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Draw(QPainter& painter, const QRect& area);
    // PlainLine of the text, worked out once for each text, font and width.
    const std::optional<QGlyphRun>& Line();
    std::optional<QGlyphRun> PlainLine();
    QRect ChangedPart(const QGlyphRun& before, const QGlyphRun& after) const;
    QGlyphRun PartReaching(const QGlyphRun& line, const QRect& area);
    qreal InkRight(QChar character);

    QString m_text;
    QRawFont m_rawFont;
    std::array<std::optional<qreal>, 0x7f - 0x20> m_inkRight;  // InkRight of each printable ASCII character
    std::optional<QGlyphRun> m_line;
    bool m_lineKnown = false;
    ChangeNotifier m_notifier;
};
