/*
 * Replaces the row array; the old one goes first, so a bad count or failed allocation leaves none.
 */
#include "OvkZPSChannelRows.h"

#include <new>

bool OvkZPSChannelRows::Allocate(int count)
{
    delete[] rows;
    rows = nullptr;
    rowCount = 0;
    if (count < 1)
        return false;
    rows = new (std::nothrow) OvkZPSRowEntry[static_cast<size_t>(count)];
    if (rows == nullptr)
        return false;
    rowCount = count;
    return true;
}
