// The compound-file check (see CompoundFileCheck.h). The file is mapped
// read-only and parsed from memory: the header, the allocation-table
// sectors it lists (first 109 in the header, the rest through the chain of
// extension sectors), the directory chain, the mini allocation table and
// the mini stream, then a walk over the directory tree from the root.
//
// Every loop here is bounded by what has been visited: a sector belongs to
// at most one chain and a directory entry is reached at most once, so no
// loop runs more often than the file has sectors or entries.
#include "CompoundFileCheck.h"

#include "Win32Handles.h"

#include <string.h>
#include <vector>

#include <windows.h>

namespace {
namespace compound_file_check {

const unsigned char kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
const unsigned int kEndOfChain = 0xFFFFFFFEu;
const unsigned int kNoEntry = 0xFFFFFFFFu;
const unsigned int kHeaderTableEntries = 109;
const unsigned int kEntrySize = 128;
const unsigned int kMiniShift = 6;

unsigned int U32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24);
}

unsigned int U16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

class Checker {
public:
    Checker(const unsigned char* bytes, unsigned long long size) : m_bytes(bytes), m_size(size) { }

    bool Run() { return ReadHeader() && LoadTable() && LoadDirectory() && LoadMiniTable() && WalkTree(); }

private:
    // Sector n: its bytes, or null when it lies (in part) past the end.
    const unsigned char* Sector(unsigned int n) const
    {
        const unsigned long long at = (static_cast<unsigned long long>(n) + 1) << m_shift;
        return at + m_sectorSize <= m_size ? m_bytes + at : nullptr;
    }

    bool ReadHeader()
    {
        if (m_size < 512 || memcmp(m_bytes, kMagic, 8) != 0 || U16(m_bytes + 0x1C) != 0xFFFE)
            return false;
        m_shift = U16(m_bytes + 0x1E);
        if ((m_shift != 9 && m_shift != 12) || U16(m_bytes + 0x20) != kMiniShift)
            return false;
        m_sectorSize = 1u << m_shift;
        m_sectorCount = m_size / m_sectorSize - 1;
        if (m_sectorCount == 0 || m_sectorCount > 0xFFFFFFF0ull)
            return false;
        m_cutoff = U32(m_bytes + 0x38);
        return true;
    }

    // Marks a sector as used; false when it is out of range or already used.
    bool Claim(unsigned int n)
    {
        if (n >= m_sectorCount || !Sector(n) || m_used[n])
            return false;
        m_used[n] = true;
        return true;
    }

    // The allocation table: the sectors listed in the header, then in each
    // extension sector (its last entry names the next one).
    bool LoadTable()
    {
        m_used.assign(static_cast<size_t>(m_sectorCount), false);
        const unsigned int tableSectors = U32(m_bytes + 0x2C);
        const unsigned int perSector = m_sectorSize / 4;
        if (tableSectors == 0 || tableSectors > m_sectorCount)
            return false;
        std::vector<unsigned int> list;
        for (unsigned int i = 0; i < kHeaderTableEntries && list.size() < tableSectors; ++i)
            list.push_back(U32(m_bytes + 0x4C + 4 * i));
        unsigned int extension = U32(m_bytes + 0x44);
        unsigned int extensions = U32(m_bytes + 0x48);
        while (list.size() < tableSectors) {
            if (extensions-- == 0 || !Claim(extension))
                return false;
            const unsigned char* s = Sector(extension);
            for (unsigned int i = 0; i + 1 < perSector && list.size() < tableSectors; ++i)
                list.push_back(U32(s + 4 * i));
            extension = U32(s + 4 * (perSector - 1));
        }
        m_table.reserve(static_cast<size_t>(tableSectors) * perSector);
        for (unsigned int n : list) {
            if (!Claim(n))
                return false;
            const unsigned char* s = Sector(n);
            for (unsigned int i = 0; i < perSector; ++i)
                m_table.push_back(U32(s + 4 * i));
        }
        return true;
    }

    // Follows a chain through a table from start to its end, claiming each
    // link in used; the links in order into chain. False on a link out of
    // range, a link claimed before or a chain longer than most.
    static bool Follow(unsigned int start, const std::vector<unsigned int>& table, std::vector<bool>& used,
                       unsigned long long most, std::vector<unsigned int>* chain)
    {
        chain->clear();
        for (unsigned int n = start; n != kEndOfChain; n = table[n]) {
            if (n >= table.size() || n >= used.size() || used[n] || chain->size() >= most)
                return false;
            used[n] = true;
            chain->push_back(n);
        }
        return true;
    }

    bool FollowSectors(unsigned int start, std::vector<unsigned int>* chain)
    {
        if (!Follow(start, m_table, m_used, m_sectorCount, chain))
            return false;
        for (unsigned int n : *chain)
            if (!Sector(n))
                return false;
        return true;
    }

    bool LoadDirectory()
    {
        std::vector<unsigned int> chain;
        if (!FollowSectors(U32(m_bytes + 0x30), &chain) || chain.empty())
            return false;
        const unsigned int perSector = m_sectorSize / kEntrySize;
        for (unsigned int n : chain)
            for (unsigned int i = 0; i < perSector; ++i)
                m_entries.push_back(Sector(n) + i * kEntrySize);
        const unsigned char* root = m_entries[0];
        return root[0x42] == 5;
    }

    // The mini allocation table and the sectors of the mini stream (the
    // root entry's stream).
    bool LoadMiniTable()
    {
        std::vector<unsigned int> chain;
        if (!FollowSectors(U32(m_bytes + 0x3C), &chain))
            return false;
        for (unsigned int n : chain)
            for (unsigned int i = 0; i < m_sectorSize / 4; ++i)
                m_miniTable.push_back(U32(Sector(n) + 4 * i));
        const unsigned char* root = m_entries[0];
        const unsigned long long size = StreamSize(root);
        if (size == 0)
            return true;
        if (!FollowSectors(U32(root + 0x74), &chain) || static_cast<unsigned long long>(chain.size()) << m_shift < size)
            return false;
        m_miniCount = (size + (1u << kMiniShift) - 1) >> kMiniShift;
        m_miniUsed.assign(static_cast<size_t>(m_miniCount), false);
        return true;
    }

    unsigned long long StreamSize(const unsigned char* entry) const
    {
        const unsigned long long low = U32(entry + 0x78);
        // Files with 512-byte sectors keep only the low half.
        return m_shift == 9 ? low : low | static_cast<unsigned long long>(U32(entry + 0x7C)) << 32;
    }

    // Every entry reached from the root through sibling and child links,
    // once; each stream's chain long enough for its size.
    bool WalkTree()
    {
        std::vector<bool> seen(m_entries.size(), false);
        seen[0] = true;
        std::vector<unsigned int> pending(1, U32(m_entries[0] + 0x4C));
        std::vector<unsigned int> chain;
        while (!pending.empty()) {
            const unsigned int index = pending.back();
            pending.pop_back();
            if (index == kNoEntry)
                continue;
            if (index >= m_entries.size() || seen[index])
                return false;
            seen[index] = true;
            const unsigned char* e = m_entries[index];
            const unsigned int type = e[0x42];
            const unsigned int nameBytes = U16(e + 0x40);
            if ((type != 1 && type != 2) || nameBytes > 64 || nameBytes % 2 != 0)
                return false;
            pending.push_back(U32(e + 0x44));
            pending.push_back(U32(e + 0x48));
            if (type == 1) {
                pending.push_back(U32(e + 0x4C));
                continue;
            }
            const unsigned long long size = StreamSize(e);
            if (size == 0)
                continue;
            if (size < m_cutoff) {
                if (!Follow(U32(e + 0x74), m_miniTable, m_miniUsed, m_miniCount, &chain) ||
                    static_cast<unsigned long long>(chain.size()) << kMiniShift < size)
                    return false;
            } else if (!FollowSectors(U32(e + 0x74), &chain) ||
                       static_cast<unsigned long long>(chain.size()) << m_shift < size) {
                return false;
            }
        }
        return true;
    }

    const unsigned char* m_bytes;  // not owned
    unsigned long long m_size;
    unsigned int m_shift = 9;
    unsigned int m_sectorSize = 512;
    unsigned long long m_sectorCount = 0;
    unsigned int m_cutoff = 4096;
    std::vector<unsigned int> m_table;
    std::vector<bool> m_used;  // sectors claimed by a chain or the table
    std::vector<const unsigned char*> m_entries;
    std::vector<unsigned int> m_miniTable;
    unsigned long long m_miniCount = 0;
    std::vector<bool> m_miniUsed;
};

}  // namespace compound_file_check
}  // namespace

bool CompoundBytesAreSound(const unsigned char* bytes, unsigned long long size)
{
    return bytes && compound_file_check::Checker(bytes, size).Run();
}

bool CompoundFileIsSound(const char* path)
{
    win32::Handle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 512)
        return false;
    win32::Handle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    const void* view = mapping ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!view)
        return false;
    const bool sound = CompoundBytesAreSound(static_cast<const unsigned char*>(view),
                                             static_cast<unsigned long long>(size.QuadPart));
    UnmapViewOfFile(view);
    return sound;
}
