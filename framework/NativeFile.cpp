/*
 * Chooses the primitives in force: the innermost living Override's object, or one shared real
 * object when there is none.
 */
#include "NativeFile.h"

namespace native {

namespace {

NativeFiles* g_current = nullptr;

}  // namespace

NativeFiles& NativeFiles::Current()
{
    static NativeFiles real;
    return g_current ? *g_current : real;
}

NativeFiles::Override::Override(NativeFiles& primitives) : m_previous(g_current) { g_current = &primitives; }

NativeFiles::Override::~Override() { g_current = m_previous; }

}  // namespace native
