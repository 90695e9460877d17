// The block rotation of scrambled pictures: a key-driven permutation of MCU
// positions whose entries, taken modulo 4, turn the blocks in the DCT domain.
#include "OvkBHJImageWriter.h"

#include <new>

#include "OvkZScrambleFile.h"

bool OvkBHXferTable::Build(const char* key, int32_t count)
{
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_next = 0;
    if (count < 1)
        return false;
    m_entries = new (std::nothrow) int32_t[static_cast<size_t>(count)];
    if (m_entries == nullptr)
        return false;
    OvkZScrambleFile scramble(key);
    scramble.MakePermutation(m_entries, count);
    m_count = count;
    return true;
}

int32_t OvkBHXferTable::Next()
{
    if (m_count <= 0)
        return 0;
    const int32_t code = m_entries[m_next] & 3;
    m_next = m_next + 1 < m_count ? m_next + 1 : 0;
    return code;
}

int32_t OvkBHXferTable::NextInverse()
{
    const int32_t code = Next();
    return code == 1 ? 3 : (code == 3 ? 1 : code);
}

void OvkBHXferTable::RotateBlock(int16_t* block, int32_t code)
{
    if (code == 2) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c)
                if (((r + c) & 1) != 0)
                    block[r * 8 + c] = static_cast<int16_t>(-block[r * 8 + c]);
        return;
    }
    if (code != 1 && code != 3)
        return;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = r + 1; c < 8; ++c) {
            const int16_t t = block[r * 8 + c];
            block[r * 8 + c] = block[c * 8 + r];
            block[c * 8 + r] = t;
        }
    // After the transposition: a quarter turn clockwise negates the odd
    // columns, counter-clockwise the odd rows.
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            if (((code == 1 ? c : r) & 1) != 0)
                block[r * 8 + c] = static_cast<int16_t>(-block[r * 8 + c]);
}
