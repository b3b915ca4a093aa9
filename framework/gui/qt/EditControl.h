#pragma once
// An edit field of a dialog template, on Qt's own.

#include <QLineEdit>
#include <QString>

#include "gui/qt/WindowRecord.h"

// Text dropped on a field goes into it, and the field takes the keyboard as it would by a click:
// its window's handler of the focus runs (the custom size field's selects the custom size, so that
// the size shown is the size Start uses). Files dropped on a field are its window's (DropFiles).
class EditControl final : public QLineEdit, public RecordLink {
public:
    EditControl(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

protected:
    void focusInEvent(QFocusEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
