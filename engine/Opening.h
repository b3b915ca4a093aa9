#pragma once
// How the operations open the files they read: a file that another program holds for a moment
// (a viewer, an indexer, a virus scanner that has just seen a download) is tried again for a
// while before it counts as held.

#include "CFile.h"

// Opens NAME with OPEN_FLAGS in FOLDER (when given) into FILE, trying again every 50 ms for up to
// 2 s while another open holds it. Returns false with ERROR filled when it did not open.
bool OpenWhenFree(CFile& file, const CString& name, UINT openFlags, CFileException& error,
                  const CFolder* folder = nullptr);
