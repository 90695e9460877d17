// Key-press latches. The system reports a press (bit 0 of the asynchronous
// key state) once to the whole process; the latch that sees it passes it on
// to every other latch, so independent users each see it once.
#include "OvkYFile.h"

#include <string.h>

#include "OvkZObject.h"
#include "afxcoll.h"

namespace {
namespace ovky_async_key {

// Every latch of the process, and the spin lock byte that guards the list and
// the other latches' tables while a press is handed on.
struct LatchRegistry {
    CPtrList latches{10};
    char lock = 0;
};

LatchRegistry& Registry()
{
    static LatchRegistry registry;  // built on first use, kept until unload
    return registry;
}

}  // namespace ovky_async_key
}  // namespace

OvkYAsyncKey::OvkYAsyncKey() : m_pending(new BYTE[256])
{
    memset(m_pending, 0, 256);
    ovky_async_key::LatchRegistry& r = ovky_async_key::Registry();
    OvkZSemaphoreLock guard(&r.lock);
    r.latches.AddTail(this);
}

OvkYAsyncKey::~OvkYAsyncKey()
{
    ovky_async_key::LatchRegistry& r = ovky_async_key::Registry();
    {
        OvkZSemaphoreLock guard(&r.lock);
        POSITION pos = r.latches.Find(this);
        if (pos)
            r.latches.RemoveAt(pos);
    }
    delete[] m_pending;
}

SHORT OvkYAsyncKey::GetKeyState(int virtualKey)
{
    SHORT state = GetAsyncKeyState(virtualKey);
    int key = virtualKey & 0xFF;
    ovky_async_key::LatchRegistry& r = ovky_async_key::Registry();
    OvkZSemaphoreLock guard(&r.lock);
    // The own byte is read and cleared under the lock too: another latch may
    // be setting it at the same moment.
    SHORT pending = m_pending[key];
    m_pending[key] = 0;
    if (state & 1) {
        for (POSITION pos = r.latches.GetHeadPosition(); pos;) {
            OvkYAsyncKey* other = static_cast<OvkYAsyncKey*>(r.latches.GetNext(pos));
            if (other != this)
                other->m_pending[key] = 1;
        }
    }
    return static_cast<SHORT>(state | pending);
}
