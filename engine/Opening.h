#pragma once
// How the operations open the files they read, replace and remove: a file that another program
// has in use for a moment is tried again for a while (files/InUse.h) before it is reported as in
// use.

#include "files/CAtomicFile.h"
#include "files/CFile.h"

// Opens NAME with OPEN_FLAGS in FOLDER (when given) into FILE, trying again every kInUseRetry for
// up to kInUseWait while the open fails because the file is in use (CFileException::IsInUse): a
// file to be read, and as well a file to be removed. Returns false with ERROR filled when it did
// not open.
bool OpenWhenFree(CFile& file, const CString& name, UINT openFlags, CFileException& error,
                  const CFolder* folder = nullptr);

// CAtomicFile::Create with the same retries, for the file that the new one replaces.
bool CreateWhenFree(CAtomicFile& file, const CString& name, CFileException& error, const CFolder* folder = nullptr,
                    const CFile* permissionsOf = nullptr);
