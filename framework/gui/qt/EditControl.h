#pragma once
// An edit field of a dialog template, on Qt's own.

#include <QLineEdit>
#include <QString>

#include "gui/qt/WindowRecord.h"

// NOTE: An edit field takes no drop, as the Windows edit control: text dropped on
// the custom size field would show a size there while another size stays chosen, the one Start
// uses. Files dropped on a field are its window's (DropFiles).
class EditControl final : public QLineEdit, public RecordLink {
public:
    EditControl(const QString& text, QWidget* parent) : QLineEdit(text, parent) { setAcceptDrops(false); }

protected:
    void focusInEvent(QFocusEvent* event) override;
};
