#pragma once

#include "OperationHost.h"

// The unite operation: from any one piece named in HOST's path field, writes the united file (the
// name without its last five characters) from the pieces 0000, 0001, ... until a number does not
// open, with the progress window up while it copies, and reports how many pieces it joined.
//
// Nothing is created unless the selected name opens and piece 0000 of its base name opens: the
// united file is truncated only when there is a set to write into it. An unexpected file error
// raises CFileException; the pieces are never changed.
void UniteFiles(OperationHost& host);
