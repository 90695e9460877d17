#include "OvkZScratch.h"

#include "OvkZError.h"
#include "OvkZObject.h"

#include <stdlib.h>

namespace {
namespace ovkz_scratch {

// The global spin lock guards the in-use flag; the block itself belongs to
// whoever holds the flag.
char g_lock = 0;
bool g_inUse = false;
alignas(16) unsigned char g_block[kOvkZScratchSize];

}  // namespace ovkz_scratch
}  // namespace

void* OvkZScratchAlloc(size_t size)
{
    using namespace ovkz_scratch;
    if (size <= kOvkZScratchSize) {
        OvkZSemaphoreLock lock(&g_lock);
        if (!g_inUse) {
            g_inUse = true;
            return g_block;
        }
    }
    // The heap allocation happens outside the lock.
    return malloc(size);
}

void OvkZScratchFree(void* p)
{
    using namespace ovkz_scratch;
    if (p == g_block) {
        OvkZSemaphoreLock lock(&g_lock);
        // Freeing the block twice must never reach free(): it is not heap memory.
        OVK_ASSERT(g_inUse);
        g_inUse = false;
        return;
    }
    free(p);
}
