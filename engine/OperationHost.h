#pragma once
// What the separate and unite operations need from the window that starts them. The pages
// implement it on the real windows; tests implement it with recorders, so the operations run
// with no display.

#include <memory>

#include "base/CString.h"
#include "base/Platform.h"
#include "Pieces.h"

// The kinds of box that ShowMessage shows, by the values of the system's message box flags.
inline constexpr UINT kPlainBox = 0x00;  // MB_OK: no icon
inline constexpr UINT kErrorBox = 0x10;  // MB_OK | MB_ICONSTOP
inline constexpr UINT kDoneBox = 0x30;   // MB_OK | MB_ICONEXCLAMATION

// The "Working..." window as an operation drives it. Both calls show their change on the screen
// before they return.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void SetStatusText(CString text) = 0;
    virtual void SetPercent(float percent) = 0;
};

class OperationHost {
public:
    // The text of the path field at this moment.
    virtual CString ReadPathText() = 0;

    // A modal box owned by the page with one OK button, of KIND (kPlainBox, kErrorBox or
    // kDoneBox). Returns when the box is dismissed.
    virtual int ShowMessage(const CString& text, const CString& caption, UINT kind) = 0;

    // Creates and shows a new progress window; it is closed when the returned object is destroyed.
    // Never returns null.
    virtual std::unique_ptr<ProgressView> ShowProgress() = 0;

protected:
    ~OperationHost() = default;
};

class SeparateHost : public OperationHost {
public:
    // The size choice selected at this moment; SizeChoice::none when none is.
    virtual SizeChoice ReadSizeChoice() = 0;

    // The custom size rule applied to the custom size field's text at this moment.
    virtual PieceSize ReadCustomSize() = 0;

protected:
    ~SeparateHost() = default;
};
