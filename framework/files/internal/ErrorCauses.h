#pragma once
// Inside the framework only: how the file primitives of every platform turn an OS error into a
// CFileException cause, through a table of the platform's own (NativeFiles.h, CauseOf).

#include <cstddef>

#include "files/CFileException.h"
#include "files/NativeFiles.h"

namespace files {

// The cause of ERROR in TABLE, whose rows hold an OS error (osError) and its cause (cause):
// CFileException::none for 0, else the cause of the first row of ERROR, else
// CFileException::genericException.
template <class Row, std::size_t N>
int CauseIn(const Row (&table)[N], OsError error)
{
    if (error == 0)
        return CFileException::none;
    for (const Row& row : table) {
        if (row.osError == static_cast<decltype(row.osError)>(error))
            return row.cause;
    }
    return CFileException::genericException;
}

// The platform's own error numbers for the refusals that have one (diskFull, inUse).
OsError PlatformErrorFor(Refusal reason);

}  // namespace files
