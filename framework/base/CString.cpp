#include "base/CString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

CString::CString(const char* text) : m_text(text ? text : "") {}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(m_text.substr(0, static_cast<std::size_t>(count)));
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        m_text.clear();
        return;
    }
    // The extra byte takes the terminator and is dropped again below.
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<std::size_t>(needed));
    m_text = std::move(text);
}

void CString::MakeReverse()
{
    std::reverse(m_text.begin(), m_text.end());
}

CString& CString::operator+=(const CString& other)
{
    m_text += other.m_text;
    return *this;
}
