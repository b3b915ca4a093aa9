#pragma once
// The labels of the controls that have no text of their own (an edit field, a progress bar), as
// NameAfterLabels links them.

#include <QString>

class QWidget;

// The name of CONTROL's label at the moment; empty when it has none.
QString LabelText(const QWidget& control);
