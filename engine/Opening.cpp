/*
 * Both functions give the retry helper an attempt and a test that asks for another one only after
 * an in-use failure.
 */
#include "Opening.h"

#include "files/InUse.h"

bool OpenWhenFree(CFile& file, const CString& name, UINT openFlags, CFileException& error, const CFolder* folder)
{
    // The short circuit matters: ERROR may still hold an earlier attempt's cause once the file
    // opens.
    return files::RetryWhileInUse([&] { return file.Open(name, openFlags, &error, folder) != FALSE; },
                                  [&](bool opened) { return !opened && error.IsInUse(); });
}

bool CreateWhenFree(CAtomicFile& file, const CString& name, CFileException& error, const CFolder* folder,
                    const CFile* permissionsOf)
{
    return files::RetryWhileInUse(
        [&] { return file.Create(name, CAtomicFile::modeReplace, &error, permissionsOf, folder) != FALSE; },
        [&](bool created) { return !created && error.IsInUse(); });
}
