#pragma once
// What a folder holds, as the tests of stopped and failed runs compare it: every file's name and
// bytes, and what a unite of a set in it would write.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "Pieces.h"

using FolderFiles = std::map<std::string, std::vector<char>>;

inline FolderFiles Snapshot(const std::filesystem::path& dir)
{
    FolderFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

// What a unite from any piece of the set BASE in FILES would write: the pieces from 0000 up to the
// first missing one; nothing without piece 0000.
inline std::optional<std::vector<char>> UniteOf(const FolderFiles& files, const std::string& base)
{
    std::vector<char> all;
    for (long long i = 0;; ++i) {
        const auto piece = files.find(FormatPieceName(CString(base.c_str()), i).str());
        if (piece == files.end())
            return i == 0 ? std::nullopt : std::optional(all);
        all.insert(all.end(), piece->second.begin(), piece->second.end());
    }
}
