#pragma once

#include "OperationHost.h"

// The separate operation: cuts the file named in HOST's path field into pieces of the chosen size
// next to it, with the progress window up while it copies, and reports the outcome in a box.
//
// Input errors (the source does not open, a bad custom size, a source shorter than the piece size)
// end it with a box before any file is created or any window shown. An unexpected file error
// raises CFileException; on the way out the progress window is closed and every file the run
// made is removed.
void SeparateFile(SeparateHost& host);
