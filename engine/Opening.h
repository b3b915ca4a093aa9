#pragma once
// How the operations open the files they read. Another program may have a file in use for a
// moment (a viewer, an indexer, a virus scanner that has just seen a download): on Windows it is
// open without sharing, on Linux it is locked with flock. Such a file is tried again for a while
// before it is reported as in use.

#include "files/CAtomicFile.h"
#include "files/CFile.h"

// Opens NAME with OPEN_FLAGS in FOLDER (when given) into FILE, trying again every 50 ms for up to
// 2 s while the open fails because the file is in use (CFileException::IsInUse): a file to be read,
// and as well a file to be removed. Returns false with ERROR filled when it did not open.
bool OpenWhenFree(CFile& file, const CString& name, UINT openFlags, CFileException& error,
                  const CFolder* folder = nullptr);

// CAtomicFile::Create with the same retries, for the file that the new one replaces.
bool CreateWhenFree(CAtomicFile& file, const CString& name, CFileException& error, const CFolder* folder = nullptr,
                    const CFile* permissionsOf = nullptr);
