#pragma once
// The fixture of the tests of names and files that would make a run lose or leak data: a folder
// of its own, a recording host, and the runs and sets they work with.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/Files.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CFile.h"
#include "Separate.h"
#include "Unite.h"

inline constexpr std::size_t kPiece = 100000;

class SafeWrite : public testing::Test {
protected:
    TempDir dir;
    RecordingHost host;

    // Separates PATH into pieces of 100000 bytes; the file error it raised, if any.
    std::optional<CFileException> Separate(const std::string& path)
    {
        host.path = path;
        host.sizeChoice = SizeChoice::custom;
        host.customText = std::to_string(kPiece);
        try {
            SeparateFile(host);
        } catch (const CFileException& e) {
            return e;
        }
        return std::nullopt;
    }

    std::optional<CFileException> Unite(const std::string& selected)
    {
        host.path = selected;
        try {
            UniteFiles(host);
        } catch (const CFileException& e) {
            return e;
        }
        return std::nullopt;
    }

    // Writes pieces BASE.0000, ... of the given lengths.
    void MakeSet(const std::string& base, const std::vector<std::size_t>& lengths)
    {
        for (std::size_t i = 0; i < lengths.size(); ++i)
            WriteFile(FormatPieceName(CString(base), static_cast<long long>(i)).str(),
                      PatternBytes(lengths[i], static_cast<std::uint32_t>(i + 7)));
    }

    static std::string Piece(const std::string& base, long long number)
    {
        return FormatPieceName(CString(base), number).str();
    }
};

// A file error that the framework would report: no box of the operation, no window left, and a
// text that names FILE.
inline void ExpectReportedFor(const std::optional<CFileException>& error, const RecordingHost& host, const std::string& file)
{
    ASSERT_TRUE(error) << "expected a file error for " << file << "; boxes: " << host.boxes.size();
    EXPECT_EQ(error->m_strFileName.str(), file);
    EXPECT_NE(error->GetErrorMessage().str().find(file), std::string::npos) << error->GetErrorMessage().str();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(host.progressUp);
}
