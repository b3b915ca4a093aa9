#pragma once
// CString: the framework's text type. A value type: copies are independent.

#include <string>

#include "base/Platform.h"

class CString {
public:
    CString() = default;
    CString(const char* text);  // NOLINT: converts like the framework's string
    CString(const std::string& text) : m_text(text) {}  // NOLINT

    // The number of bytes of text.
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    char GetAt(int index) const { return m_text[static_cast<std::size_t>(index)]; }
    char operator[](int index) const { return GetAt(index); }

    operator LPCTSTR() const { return m_text.c_str(); }  // NOLINT
    const std::string& str() const { return m_text; }

    // The first COUNT bytes, or the whole text when COUNT is larger; empty for COUNT <= 0.
    CString Left(int count) const;

    // Replaces the text with the printf-style FORMAT applied to the arguments.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Reverses the text in place, byte by byte.
    void MakeReverse();

    CString& operator+=(const CString& other);
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }

private:
    std::string m_text;
};

inline CString operator+(CString a, const CString& b) { return a += b; }
