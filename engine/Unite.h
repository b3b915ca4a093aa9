#pragma once

#include "OperationHost.h"

// The unite operation: from any one piece named in HOST's path field, writes the united file (the
// name without its last five characters) from the pieces 0000, 0001, ... up to the first number
// that is missing, with the progress window up while it copies, and reports how many pieces it
// joined. A piece that exists but cannot be opened is a file error, not the end of the set.
//
// Nothing is created unless the selected name opens and piece 0000 of its base name opens: an
// existing united file is replaced only when there is a set to replace it with. An unexpected
// file error raises CFileException; the pieces are never changed.
void UniteFiles(OperationHost& host);
