/*
 * Creates, lists and tears down sections of buffers, and implements the holder that may own one
 * buffer. CreateSection draws a virtual memory context from the shared real memory that
 * InitRealMem sets up, and hands it to the new section. Teardown runs the other way: unlink the
 * section, delete its buffers, close its context, delete the section, and exit the real memory
 * once the sections are gone. The holder frees an owned buffer through that buffer's own section.
 */
#include "OvkZTccbSection.h"

#include <new>
#include <stdio.h>
#include <string.h>

// The manager's lock guards the section list only: it is released before a
// section is cleared, its context closed or the section deleted.

namespace {
namespace ovkz_tccb_manager {

const uint64_t kBlock = OvkZTccbManager::kBlockSize;

// Bytes to blocks, rounded up, held within the 32-bit block counts of the
// virtual memory (a context that large cannot be made anyway).
int BlocksOf(uint64_t bytes)
{
    // Adding the remainder test instead of kBlock - 1 keeps sizes near the 64-bit limit from
    // wrapping: kBlock + 1 bytes give 2 blocks, 0 bytes give 0.
    const uint64_t blocks = bytes / kBlock + (bytes % kBlock != 0);
    return blocks > INT32_MAX ? INT32_MAX : static_cast<int>(blocks);
}

}  // namespace ovkz_tccb_manager
}  // namespace

OvkZTccbSection* OvkZTccbManager::NewSection(OvkZMemVirtual* vm)
{
    return new (std::nothrow) OvkZTccbSection(vm);
}

OvkZTccbManager::~OvkZTccbManager()
{
    (void)DeleteAllSections();
    if (m_realMemory.IsInitialised())
        (void)m_realMemory.Exit();
}

OvkZResult OvkZTccbManager::InitRealMem(int64_t bytes, OvkZMemAlloc* allocator)
{
    // A negative size counts as 0; cast directly, it would become a huge unsigned number.
    return m_realMemory.Init(kBlockSize, ovkz_tccb_manager::BlocksOf(bytes > 0 ? static_cast<uint64_t>(bytes) : 0),
                             allocator);
}

int OvkZTccbManager::GrowthStepOf(int64_t maximumBlocks)
{
    // A maximum of 640 blocks gives 10, held to kMaxGrowthStep; below 64 the division gives 0,
    // which is raised to 1.
    const int64_t step = maximumBlocks / 64;
    return step < 1 ? 1 : step > kMaxGrowthStep ? kMaxGrowthStep : static_cast<int>(step);
}

OvkZTccbSection* OvkZTccbManager::CreateSection(uint64_t initialSize, const char* name, const char* folder,
                                                OvkZMemVirtualFileIO* pageFile, uint64_t maximumSize)
{
    if (!name || !folder)
        return nullptr;
    // The name and the section file path are fixed 512-character fields:
    // names and base paths that would not fit are refused, never cut short
    // (a cut name could be another section's).
    if (strlen(name) >= OvkZTccbSection::kNameSize)
        return nullptr;
    char base[OvkZTccbSection::kNameSize];
    const int n = snprintf(base, sizeof base, "%s\\%s", folder, name);
    // The 4 leaves room for ".tcs": with 512 characters, a base of 507 fits with its terminator
    // and 508 is refused.
    if (n < 0 || static_cast<size_t>(n) + 4 >= sizeof base)
        return nullptr;

    const int initial = ovkz_tccb_manager::BlocksOf(initialSize);
    const int maximum = ovkz_tccb_manager::BlocksOf(maximumSize);
    OvkZMemVirtual* vm = m_realMemory.CreateMemVirtual(initial, base, pageFile, GrowthStepOf(maximum), maximum);
    if (!vm)
        return nullptr;
    OvkZTccbSection* section = NewSection(vm);
    if (!section) {
        (void)m_realMemory.DeleteMemVirtual(vm);
        return nullptr;
    }
    memcpy(section->m_name, name, strlen(name) + 1);
    snprintf(section->m_sectionFilePath, sizeof section->m_sectionFilePath, "%s.tcs", base);
    section->m_sectionFile = true;
    // Listed last, so other threads find the section only with its name and path filled in.
    OvkZSemaphoreLock lock(m_lock);
    m_sections.AddHead(section);
    return section;
}

OvkZResult OvkZTccbManager::DeleteSection(OvkZTccbSection* section)
{
    if (!section)
        return kOvkErrTccbNotListed;
    {
        // The pointer is only compared until it is found, so an unlisted one is never
        // dereferenced. Of two threads deleting the same section, just the one that unlinks it
        // goes on.
        OvkZSemaphoreLock lock(m_lock);
        bool found = false;
        for (int i = m_sections.GetCount() - 1; i >= 0; --i) {
            if (m_sections.GetAt(i) == static_cast<OvkZListElement*>(section)) {
                m_sections.RemoveAt(i);
                found = true;
                break;
            }
        }
        if (!found)
            return kOvkErrTccbNotListed;
    }
    // Buffers go first, because their destructors give blocks back to the context closed below.
    const OvkZResult r = section->DeleteAllTccb();
    if (OvkZMemVirtual* vm = section->m_vm) {
        section->m_vm = nullptr;
        (void)m_realMemory.DeleteMemVirtual(vm);  // closes it and deletes its swap files
    }
    delete section;
    return r;
}

OvkZResult OvkZTccbManager::DeleteAllSections()
{
    int n;
    {
        OvkZSemaphoreLock lock(m_lock);
        // This count bounds the loop even if other threads keep adding sections.
        n = m_sections.GetCount();
    }
    for (; n > 0; --n) {
        OvkZTccbSection* section;
        {
            OvkZSemaphoreLock lock(m_lock);
            section = static_cast<OvkZTccbSection*>(m_sections.GetHead());
        }
        if (!section)
            break;
        (void)DeleteSection(section);
    }
    return m_realMemory.Exit();
}

int OvkZTccbManager::GetSectionCount()
{
    OvkZSemaphoreLock lock(m_lock);
    return m_sections.GetCount();
}

OvkZTccbSection* OvkZTccbManager::GetSectionAt(int index)
{
    OvkZSemaphoreLock lock(m_lock);
    return static_cast<OvkZTccbSection*>(m_sections.GetAt(index));
}

// ---------------------------------------------------------------- holder

OvkZResult OvkZTccbHolder::Free()
{
    OvkZResult r = kOvkOk;
    // A borrowed buffer is neither deleted nor forgotten: m_buffer stays set.
    if (m_owned && m_buffer) {
        OvkZTccbSection* section = m_buffer->GetSection();
        r = section ? section->DeleteTccb(m_buffer) : kOvkErrTccbNotListed;
        m_buffer = nullptr;
    }
    m_owned = false;
    return r;
}

OvkZResult OvkZTccbHolder::Reset(OvkZTccb* buffer, bool owned)
{
    OvkZResult r = kOvkOk;
    // Setting the same buffer again changes only the ownership; freeing it here would leave a
    // dangling pointer.
    if (buffer != m_buffer)
        r = Free();
    m_buffer = buffer;
    m_owned = buffer != nullptr && owned;
    return r;
}

OvkZTccb* OvkZTccbHolder::Detach()
{
    OvkZTccb* buffer = m_buffer;
    m_buffer = nullptr;
    m_owned = false;
    return buffer;
}
