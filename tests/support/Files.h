/*
 * Makes repeatable byte patterns and moves whole files between disk and memory as byte vectors, so
 * that a test can compare what it wrote with what it reads back. Names go through FsPath as UTF-8,
 * and both streams are binary, so Windows leaves line ends alone.
 */
#pragma once
// Small helpers for tests that make and compare files.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Paths.h"

// Deterministic bytes that differ from block to block, so a misplaced block shows.
inline std::vector<char> PatternBytes(std::size_t count, std::uint32_t seed = 1)
{
    std::vector<char> bytes(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < count; ++i) {
        // The top byte is the one used: modulo 2^32 the low byte depends only on the previous low
        // byte and would repeat within 256 bytes.
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, std::vector<char>(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<char> Bytes(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}
