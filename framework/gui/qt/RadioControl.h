#pragma once
// A radio button of a dialog template, on Qt's own.

#include <QRadioButton>
#include <QString>

#include "gui/qt/WindowRecord.h"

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
