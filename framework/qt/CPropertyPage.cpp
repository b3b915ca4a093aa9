/*
 * Keeps a page's template id, ignoring the second argument, and accepts activation.
 */
#include "CPropertyPage.h"

CPropertyPage::CPropertyPage(UINT templateId, UINT) : m_templateId(templateId) {}

BOOL CPropertyPage::OnSetActive()
{
    return TRUE;
}
