#pragma once
// The controls of dialog templates as widgets: push buttons, radio buttons and edit fields on
// Qt's own, and the controls drawn here: a line of static text, the progress bar and the group
// box. Each reports to the framework through its window record (RecordLink).

#include <QGlyphRun>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

#include "gui/qt/Accessibility.h"
#include "gui/qt/WindowRecord.h"
#include "gui/qt/X11Fill.h"

class QPainter;

// NOTE: A push button that has the focus is the default button while it has it, so Enter presses
// it; the pages' templates make no button the default otherwise.
class PushControl final : public QPushButton, public RecordLink {
public:
    using QPushButton::QPushButton;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// NOTE: A radio button is a Tab stop while it is checked, as the window system makes it: checking
// one gives it WS_TABSTOP and clearing it takes that away, so Tab reaches the checked choice of a
// group. Qt's own rule (the focused button of a group is its Tab stop) is not used.
class RadioControl final : public QRadioButton, public RecordLink {
public:
    RadioControl(const QString& text, QWidget* parent);

    void ApplyTabStop();

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// NOTE: An edit field takes no drop, as the templates' platform's edit control: text dropped on
// the custom size field would show a size there while another size stays chosen, the one Start
// uses. Files dropped on a field are its window's (DropFiles).
class EditControl final : public QLineEdit, public RecordLink {
public:
    EditControl(const QString& text, QWidget* parent) : QLineEdit(text, parent) { setAcceptDrops(false); }

protected:
    void focusInEvent(QFocusEvent* event) override;
};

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

    QString m_text;
    QRawFont m_rawFont;
    std::optional<QGlyphRun> m_line;
    bool m_lineKnown = false;
    ChangeNotifier m_notifier;
};

// A progress bar over the range 0 to 100, drawn as blocks. A change of position repaints only the
// blocks between the old and the new end of the bar, at once; a change that moves no block
// repaints nothing.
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
    std::vector<SolidRect> Strip(QPoint origin, int scale, const QRect& area, QRgb background, QRgb block,
                                 bool blocksOnly) const;
    QRect Interior() const { return m_border ? rect().adjusted(2, 2, -2, -2) : rect(); }
    int BlockWidth() const { return std::max(2, Interior().height() * 2 / 3); }
    int BlocksShown(int position) const;

    int m_position = kMinimum;
    bool m_border;
    ChangeNotifier m_notifier;
};

// A group box: a frame whose top line runs through the middle of its title. It is only drawn:
// it has no children, takes no focus and lets clicks through to the controls inside it.
class GroupBoxControl final : public QWidget {
public:
    GroupBoxControl(const QString& title, QWidget* parent);

    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kTextGap = 2;
    QString m_title;
};

// For measurements: when PLAIN, a progress bar shows its changes with a plain repaint of the
// changed blocks, in place of its shorter way to the screen.
void UsePlainRepaints(bool plain);
