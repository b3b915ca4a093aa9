#pragma once
// What an operation needs of the page that starts it, read from the page's controls at the moment
// of each call. Message boxes belong to the page; each progress window is a new CProgressDlg.

#include <memory>

#include "gui/CWnd.h"
#include "OperationHost.h"
#include "ProgressDlg.h"
#include "resource.h"

static_assert(kPlainBox == MB_OK && kErrorBox == (MB_OK | MB_ICONSTOP) && kDoneBox == (MB_OK | MB_ICONEXCLAMATION),
              "the operations' kinds of box are the system's flags");

template <class Host>
class PageHost : public Host {
public:
    explicit PageHost(CWnd& page) : m_page(page) {}

    CString ReadPathText() override
    {
        CString text;
        m_page.GetDlgItemText(IDC_PATH, text);
        return text;
    }

    int ShowMessage(const CString& text, const CString& caption, UINT kind) override
    {
        return m_page.MessageBox(text, caption, kind);
    }

    std::unique_ptr<ProgressView> ShowProgress() override { return std::make_unique<CProgressDlg>(); }

protected:
    CWnd& m_page;
};
