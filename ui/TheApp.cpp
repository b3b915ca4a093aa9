// The application object of the program. Only the program links this file: tests make their own.

#include "ParvoloApp.h"

CParvoloApp theApp;
