#include "gui/internal/Guard.h"

#include <cstdio>
#include <exception>
#include <new>

#include "base/CException.h"
#include "files/CFileException.h"
#include "files/NativeFiles.h"
#include "gui/internal/WindowDispatch.h"

namespace {

void Report(const CString& text, UINT type)
{
    BackendShowReport(text, WindowDispatch::CaptionOrAppName(nullptr), type);
}

}  // namespace

void ReportCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const CStopException& e) {
            // The operation has removed what it made; the program ends as the signal asked.
            files::EndForStop(e.m_signal);
        } catch (const CMemoryException& e) {
            Report(e.GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        } catch (const std::bad_alloc&) {
            Report(CMemoryException().GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        } catch (const CException& e) {
            Report(e.GetErrorMessage(), MB_OK | MB_ICONSTOP);
        } catch (const std::exception& e) {
            Report(CString("Unexpected error: ") + e.what(), MB_OK | MB_ICONSTOP);
        } catch (...) {
            Report("Unexpected error.", MB_OK | MB_ICONSTOP);
        }
    } catch (...) {
        // NOTE: A report that cannot be shown (memory is short, say) still must not cross the
        // event dispatch.
        std::fputs("An error could not be reported.\n", stderr);
    }
}
