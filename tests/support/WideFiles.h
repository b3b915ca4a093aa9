#pragma once
// Files on Windows for the tests, made and checked with the system's own W functions, never
// through the framework under test: a fresh folder, and a file's bytes written and read.

#include "base/win32/Unicode.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>


// A fresh folder under the system's temporary folder, removed with its files when the object is
// destroyed.
class WideTempDir {
public:
    WideTempDir()
    {
        wchar_t base[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
        if (length == 0 || length > MAX_PATH)
            std::abort();
        for (unsigned attempt = 0;; ++attempt) {
            m_path = std::wstring(base) + L"parvolo-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
                   + std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt);
            if (::CreateDirectoryW(m_path.c_str(), nullptr))
                break;
            if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000)
                std::abort();
        }
    }
    ~WideTempDir() { RemoveTree(m_path); }
    WideTempDir(const WideTempDir&) = delete;
    WideTempDir& operator=(const WideTempDir&) = delete;

    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }
    const std::wstring& path() const { return m_path; }

    // The names in the folder, as the system lists them.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found {};
        const HANDLE search = ::FindFirstFileW((m_path + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

private:
    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found {};
        const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                const DWORD attributes = found.dwFileAttributes;
                // A link or junction is removed by itself, never with what it points to.
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    RemoveTree(path);
                else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ::RemoveDirectoryW(path.c_str());
                else
                    ::DeleteFileW(path.c_str());
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};

inline std::string Utf8(const std::wstring& name) { return Utf8FromWide(name); }

inline void Put(const std::wstring& name, const std::string& bytes)
{
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
    ::CloseHandle(file);
}

// The bytes of NAME, or "<absent>" when it cannot be read.
inline std::string Get(const std::wstring& name)
{
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<absent>";
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    ::CloseHandle(file);
    return bytes;
}

inline bool Exists(const std::wstring& name) { return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The piece numbered N of PATH, as the pieces are named.
inline std::wstring PieceOf(const std::wstring& path, int n)
{
    wchar_t suffix[16];
    swprintf(suffix, 16, L".%04d", n);
    return path + suffix;
}


// The names in DIR that begin with the framework's temporary prefix.
inline std::vector<std::wstring> Temporaries(const WideTempDir& dir)
{
    std::vector<std::wstring> found;
    for (const std::wstring& name : dir.Names()) {
        if (name.rfind(L".parvolo-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

// A test with a fresh folder of its own.
class WideFolderTest : public testing::Test {
protected:
    WideTempDir dir;
};
