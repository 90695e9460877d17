/*
 * Gives direct read access to the pixels of a tiled buffer, holding a read lock on at most one
 * tile block per cursor. Attach sets the buffer, Position locks the tile under a pixel and records
 * its rectangle, and PixelAddress then only computes within that rectangle. An address is good
 * until the next Position, Attach, Detach or Release, which give the lock back.
 */
#include "OvkZTccb.h"

#include "OvkZMemVirtual.h"

void OvkZTccbTileCursor::Attach(OvkZTccb* buffer)
{
    Release();
    m_buffer = buffer;
    m_bytesPerPixel = buffer != nullptr ? buffer->GetPixelSize() : 0;
}

void OvkZTccbTileCursor::Detach()
{
    Release();
    m_buffer = nullptr;
    m_bytesPerPixel = 0;
}

void OvkZTccbTileCursor::Release()
{
    if (m_block >= 0 && m_buffer != nullptr) {
        OvkZMemVirtual* vm = m_buffer->GetVirtualMemory();
        if (vm != nullptr)
            (void)vm->UnlockRead(m_block);
    }
    m_block = -1;
    m_data = nullptr;
    m_tileRect = OvkZRect();
}

OvkZResult OvkZTccbTileCursor::Position(int32_t x, int32_t y)
{
    Release();
    OvkZMemVirtual* vm = m_buffer != nullptr ? m_buffer->GetVirtualMemory() : nullptr;
    if (vm == nullptr || m_buffer->GetTileWidth() <= 0 || m_buffer->GetTileHeight() <= 0)
        return kOvkErrTccbLock;
    const OvkZPoint tile = m_buffer->GetTileIndex(x, y);
    const int32_t block = m_buffer->GetTileOrFill(tile.x, tile.y);
    const uint8_t* frame = block >= 0 ? vm->LockRead(block) : nullptr;
    if (frame == nullptr)
        return kOvkErrTccbLock;
    m_block = block;
    m_data = frame;
    m_tileRect = m_buffer->TileRectToPixels(OvkZRect(tile.x, tile.y, tile.x + 1, tile.y + 1));
    return kOvkOk;
}

const uint8_t* OvkZTccbTileCursor::PixelAddress(int32_t x, int32_t y) const
{
    if (m_data == nullptr || !m_tileRect.Contains(x, y))
        return nullptr;
    // Rows are a full tile width apart. With 64-pixel tiles of 4 bytes per pixel and a tile
    // starting at (64, 0), pixel (66, 1) lies at (1 * 64 + 2) * 4 = 264.
    const int64_t offset = ((static_cast<int64_t>(y) - m_tileRect.top) * m_buffer->GetTileWidth() +
                            (static_cast<int64_t>(x) - m_tileRect.left)) *
                           m_bytesPerPixel;
    return m_data + offset;
}
