#pragma once
// A push button of a dialog template, on Qt's own.

#include <QPushButton>

#include "gui/qt/WindowRecord.h"

// NOTE: A push button that has the focus is the default button while it has it, so Enter presses
// it; the pages' templates make no button the default otherwise.
class PushControl final : public QPushButton, public RecordLink {
public:
    using QPushButton::QPushButton;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
