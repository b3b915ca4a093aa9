// A library that uses the files library, for the check to find.

#include "files/CFileException.h"

int LayersProbe() { return CFileException::OsErrorToException(0); }
