#pragma once
// For the tests that try a name in each way a file is opened: read with CFile, or made new with
// CAtomicFile. kCreate stands for the second in a list of CFile modes.

#include "files/CAtomicFile.h"
#include "files/CFile.h"

inline constexpr UINT kCreate = 0x8000;

class AnyFile {
public:
    // Opens NAME with MODE (CFile's, or kCreate) in the object that the mode needs.
    BOOL Open(const char* name, UINT mode, CFileException* error = nullptr)
    {
        m_creating = mode == kCreate;
        return m_creating ? m_created.Create(name, CAtomicFile::modeReplace, error) : m_file.Open(name, mode, error);
    }
    bool IsOpen() const { return m_creating ? m_created.IsOpen() : m_file.IsOpen(); }

private:
    bool m_creating = false;
    CFile m_file;
    CAtomicFile m_created;
};
