/*
 * Keeps the page's template identifier and gives activation a default that only returns TRUE.
 */
#include "gui/CPropertyPage.h"

CPropertyPage::CPropertyPage(UINT templateId) : m_templateId(templateId) {}

BOOL CPropertyPage::OnSetActive()
{
    return TRUE;
}
