#include "base/CException.h"

CString CMemoryException::GetErrorMessage() const
{
    return CString("Out of memory.");
}
