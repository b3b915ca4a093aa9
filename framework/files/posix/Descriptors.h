#pragma once
// What the POSIX primitives (posix/*.cpp) share: the way a call's result becomes an error, the
// descriptors behind the framework's handles, and the mark of a named temporary file.

#include <fcntl.h>

#include <cerrno>

#include "files/NativeFiles.h"

namespace files::posix {

inline OsError Result(int returned) { return returned == -1 ? errno : 0; }

inline int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

// The descriptor that the *at calls take for FOLDER.
inline int At(FileHandle folder) { return folder == kNoFile ? AT_FDCWD : Descriptor(folder); }

// Gives the open file HANDLE the mark, or takes it away. Where the file system keeps no mark
// nothing happens: the form of the name is what tells a temporary there. A mark on a file under a
// name of the user's does no harm: only names of a temporary's form are ever swept.
void SetMark(FileHandle handle, bool marked);

}  // namespace files::posix
