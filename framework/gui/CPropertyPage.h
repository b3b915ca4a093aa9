#pragma once
// CPropertyPage: one page of a property sheet, built from a dialog template whose caption is the
// text of the page's tab. The page's window is created when the page is first shown.

#include "gui/CDialog.h"

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId);
    ~CPropertyPage() override = default;

    UINT GetTemplateId() const { return m_templateId; }

    // Called each time the page becomes the active page of its sheet: when the sheet is created,
    // for the page shown first, and on every change of tab. The page's window exists by then.
    // Returns TRUE; what a page returns is not used.
    virtual BOOL OnSetActive();

private:
    UINT m_templateId;
};
