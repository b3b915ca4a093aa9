#pragma once
// The basic types that the framework's classes take and give, with the names and values of the
// Win32 API: BOOL, UINT, DWORD, ULONGLONG, LPCTSTR, TRUE and FALSE. No system header comes with
// them, so that the engine sees none; gui/WindowSystem.h adds the window system's
// handles, messages and styles.
//
// Texts are UTF-8 on every platform: LPCTSTR is const char*, and the Win32 parts convert at the
// system's boundary and call the W functions by their full names. So the build never defines
// UNICODE.

#ifdef _WIN32

#if defined(UNICODE) || defined(_UNICODE)
#error "Parvolo's texts are UTF-8: build without UNICODE (the framework calls the W functions itself)"
#endif

// The same types as <windows.h> gives them, which may come before or after this header.
using BOOL = int;
using UINT = unsigned int;
using DWORD = unsigned long;
using ULONGLONG = unsigned long long;
using LPCTSTR = const char*;
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

#else

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using ULONGLONG = std::uint64_t;
using LPCTSTR = const char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

#endif
