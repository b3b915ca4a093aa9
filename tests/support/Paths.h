#pragma once
// The tests' names are UTF-8 texts, as the framework's are. On Windows a std::filesystem::path made
// from a narrow string reads it in the ANSI code page, so names go through char8_t there.

#include <filesystem>
#include <string>

inline std::filesystem::path FsPath(const std::string& utf8)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

inline std::string Utf8Name(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.string();
#endif
}
