#pragma once
// The framework's exception family. The framework catches every CException around the handling of
// each window message and reports it in a message box; nothing of the family crosses the event
// loop.

#include <exception>

#include "base/CString.h"

class CException : public std::exception {
public:
    ~CException() override = default;

    // A sentence for the user that says what went wrong.
    virtual CString GetErrorMessage() const = 0;

    const char* what() const noexcept override { return "framework exception"; }
};

// Raised when memory runs out; the framework maps std::bad_alloc to it as well.
class CMemoryException : public CException {
public:
    CString GetErrorMessage() const override;
};
