/*
 * Holds a filter's parameter block together with its enabled flag, and copies, compares and stores
 * both. The block is made on first need: EnsureParam allocates it and lets a temporary filter fill
 * in the defaults, and CopyBlock, IsEqual, ReadFrom and WriteTo all go through that path. Objects
 * are created by filter ID from a fixed table whose factories must be registered first; until then
 * creation, cloning and ReadObject give null. A stored object is a record header naming the
 * filter, followed by the parameter header and the block.
 */
#include "OvkFBaseParamClass.h"

#include <string.h>

#include <memory>

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"

namespace {
namespace ovkf_base_param_class {

// The factory stays null until RegisterClass sets it, so an ID can be known although nothing can
// be created for it yet.
struct Entry {
    int32_t filterId;
    OvkFBaseParamClass::Factory factory;
};

// The factory's table; the classes fill in their factories.
Entry g_classes[] = {{1002, nullptr}, {1300, nullptr}, {1500, nullptr}, {1600, nullptr},
                     {2300, nullptr}, {2401, nullptr}, {2500, nullptr}, {2600, nullptr}};
OvkZSemaphore g_classesLock;  // guards the factories of g_classes

Entry* Find(int32_t filterId)
{
    for (Entry& e : g_classes)
        if (e.filterId == filterId)
            return &e;
    return nullptr;
}

}  // namespace ovkf_base_param_class
}  // namespace

// A source without a block gives a copy without one, which makes its own defaults on first need.
// If memory runs out the copy also ends up without a block, and the constructor reports nothing.
OvkFBaseParamClass::OvkFBaseParamClass(const OvkFBaseParamClass& other) : OvkZListElement(other)
{
    m_enabled = other.m_enabled;
    if (other.m_block == nullptr)
        return;
    OvkFBaseParamClass& source = const_cast<OvkFBaseParamClass&>(other);  // holds a block: EnsureParam only reads
    const int32_t size = source.GetParamSize();
    if (size < 1 || m_blockStore.SetSize(size, 1) == nullptr)
        return;
    m_block = m_blockStore.GetData();
    if (source.EnsureParam(m_block) != kOvkOk)
        DropBlock();
}

// Only allocates. The caller has to fill the block or drop it again, because EnsureParam takes a
// non-null m_block as finished and skips the defaults.
bool OvkFBaseParamClass::MakeBlock()
{
    if (m_block != nullptr)
        return true;
    const int32_t size = GetParamSize();
    if (size < 1 || m_blockStore.SetSize(size, 1) == nullptr)
        return false;
    m_block = m_blockStore.GetData();
    return true;
}

void OvkFBaseParamClass::DropBlock()
{
    m_blockStore.Free();
    m_block = nullptr;
}

OvkZResult OvkFBaseParamClass::EnsureParam(void* out)
{
    const int32_t size = GetParamSize();
    if (size < 1)
        return kOvkFErrGeneral;
    if (m_block == nullptr) {
        if (!MakeBlock())
            return kOvkErrNoMemory;
        // The filter lives just long enough to supply the defaults. On failure the block is
        // dropped, so that a later call tries again instead of handing out unfilled bytes.
        std::unique_ptr<OvkFBase> filter(CreateFilter());
        if (!filter) {
            DropBlock();
            return kOvkErrNoMemory;
        }
        const OvkZResult r = filter->GetDefaultParameter(m_block);
        if (r != kOvkOk) {
            DropBlock();
            return r;
        }
    }
    if (out != nullptr)
        memcpy(out, m_block, static_cast<size_t>(size));
    return kOvkOk;
}

OvkZResult OvkFBaseParamClass::CopyBlock(OvkZTypedBuffer<uint8_t>* copy)
{
    const int32_t size = GetParamSize();
    if (size < 1 || copy->SetSize(size, 1) == nullptr)
        return kOvkFErrGeneral;
    return EnsureParam(copy->GetData());
}

// Replaces the whole block, so the input must hold GetParamSize() bytes. Null copies nothing, and
// an existing block keeps its values.
OvkZResult OvkFBaseParamClass::SetParam(const void* in)
{
    const int32_t size = GetParamSize();
    if (size < 1)
        return kOvkFErrGeneral;
    if (!MakeBlock())
        return kOvkErrNoMemory;
    if (in != nullptr)
        memcpy(m_block, in, static_cast<size_t>(size));
    return kOvkOk;
}

// Passes this object to the registered factory as the source; the result is null when no factory
// is set for the ID.
OvkFBaseParamClass* OvkFBaseParamClass::Clone()
{
    return CreateById(GetFilterId(), this);
}

OvkZResult OvkFBaseParamClass::ReadFrom(OvkZFileFormat* container)
{
    if (container == nullptr)
        return kOvkFErrGeneral;
    int start = 0;
    OvkZResult r = container->Tell(&start);
    if (r != kOvkOk)
        return r;
    uint8_t header[kParamHeaderSize];
    r = container->ReadData(header, kParamHeaderSize);
    if (r != kOvkOk)
        return r;
    if (OvkZByteOrder::GetUInt32(header, false) != 1)
        return kOvkErrContainerVersion;
    m_enabled = header[12] != 0 ? 1 : 0;
    const int32_t headerSize = static_cast<int32_t>(OvkZByteOrder::GetUInt32(header + 4, false));
    const int32_t stored = static_cast<int32_t>(OvkZByteOrder::GetUInt32(header + 8, false));
    // Stored sizes from 2^31 up have turned negative in the casts and fail here. The sum is taken
    // in 64 bits, which keeps the 32-bit seek positions below from overflowing.
    if (headerSize < kParamHeaderSize || stored < 0 || stored > kMaxStoredBlock ||
        static_cast<int64_t>(start) + headerSize + stored > INT32_MAX)
        return kOvkErrContainerBadBlock;
    // The class's block, taken over by the stored bytes as far as they go.
    OvkZTypedBuffer<uint8_t> scratch;
    r = CopyBlock(&scratch);
    if (r != kOvkOk)
        return r;
    const int32_t size = scratch.GetCount();
    // Seeking by the stored header size skips header fields beyond those known here. With a class
    // size of 40, a stored block of 24 replaces the first 24 bytes and leaves 16 as they were; a
    // stored 56 reads 40 and the next seek passes over 16.
    r = container->Seek(start + headerSize);
    if (r == kOvkOk)
        r = container->ReadData(scratch.GetData(), stored < size ? stored : size);
    if (r == kOvkOk && stored > size)
        r = container->Seek(start + headerSize + stored);
    // The values reach the object only after the reads and seeks have succeeded, so a truncated
    // container does not leave a half-replaced block.
    if (r == kOvkOk)
        r = SetParam(scratch.GetData());
    return r;
}

OvkZResult OvkFBaseParamClass::WriteTo(OvkZFileFormat* container)
{
    if (container == nullptr)
        return kOvkFErrGeneral;
    int position = 0;
    OvkZResult r = container->Tell(&position);
    if (r != kOvkOk)
        return r;
    OvkZTypedBuffer<uint8_t> scratch;
    // Copied before the header goes out, so a failure to make the block writes nothing.
    r = CopyBlock(&scratch);
    if (r != kOvkOk)
        return r;
    const int32_t size = scratch.GetCount();
    // Version at 0, header size at 4, block size at 8, enabled flag at 12; the remaining bytes
    // stay zero. ReadFrom relies on the same offsets.
    uint8_t header[kParamHeaderSize] = {};
    OvkZByteOrder::PutUInt32(header, 1, false);
    OvkZByteOrder::PutUInt32(header + 4, kParamHeaderSize, false);
    OvkZByteOrder::PutUInt32(header + 8, static_cast<uint32_t>(size), false);
    header[12] = m_enabled;
    r = container->WriteData(header, kParamHeaderSize);
    if (r == kOvkOk)
        r = container->WriteData(scratch.GetData(), size);
    return r;
}

// Compares by value: an object without a block is given its defaults first and so equals one that
// holds the same defaults explicitly. Classes without parameters are equal once ID and flag agree;
// a failed copy counts as unequal.
bool OvkFBaseParamClass::IsEqual(OvkFBaseParamClass* other)
{
    if (other == nullptr || other->m_enabled != m_enabled || other->GetFilterId() != GetFilterId())
        return false;
    const int32_t size = GetParamSize();
    if (other->GetParamSize() != size)
        return false;
    if (size < 1)
        return true;
    OvkZTypedBuffer<uint8_t> mine, theirs;
    if (CopyBlock(&mine) != kOvkOk || other->CopyBlock(&theirs) != kOvkOk)
        return false;
    return memcmp(mine.GetData(), theirs.GetData(), static_cast<size_t>(size)) == 0;
}

// Needs no lock, since the IDs in the table do not change; just the factories do. A true result
// does not mean that a factory is registered.
bool OvkFBaseParamClass::IsKnownFilterId(int32_t filterId)
{
    using namespace ovkf_base_param_class;
    return Find(filterId) != nullptr;
}

// <windows.h> may have renamed RegisterClass (see the class header).
#pragma push_macro("RegisterClass")
#undef RegisterClass
// Replaces an earlier factory for the same ID. The table does not grow, so an ID that is not
// listed is refused.
bool OvkFBaseParamClass::RegisterClass(int32_t filterId, Factory factory)
{
    using namespace ovkf_base_param_class;
    OvkZSemaphoreLock lock(g_classesLock);
    Entry* e = Find(filterId);
    if (e == nullptr)
        return false;
    e->factory = factory;
    return true;
}
#pragma pop_macro("RegisterClass")

OvkFBaseParamClass* OvkFBaseParamClass::CreateById(int32_t filterId, OvkFBaseParamClass* source)
{
    using namespace ovkf_base_param_class;
    Factory factory = nullptr;
    {
        OvkZSemaphoreLock lock(g_classesLock);
        const Entry* e = Find(filterId);
        // The pointer is copied under the lock and called after its release, so the factory may
        // itself use functions that take this lock.
        factory = e != nullptr ? e->factory : nullptr;
    }
    return factory != nullptr ? factory(source) : nullptr;
}

// Reads the record header for the filter ID, creates that class and lets it read its own part. Any
// failure gives null and frees the object; on success the caller owns it.
OvkFBaseParamClass* OvkFBaseParamClass::ReadObject(OvkZFileFormat* container)
{
    if (container == nullptr)
        return nullptr;
    int start = 0;
    if (container->Tell(&start) != kOvkOk)
        return nullptr;
    uint8_t header[kRecordHeaderSize];
    if (container->ReadData(header, kRecordHeaderSize) != kOvkOk || OvkZByteOrder::GetUInt32(header, false) != 1)
        return nullptr;
    const int32_t headerSize = static_cast<int32_t>(OvkZByteOrder::GetUInt32(header + 4, false));
    if (headerSize < kRecordHeaderSize || static_cast<int64_t>(start) + headerSize > INT32_MAX)
        return nullptr;
    std::unique_ptr<OvkFBaseParamClass> object(
        CreateById(static_cast<int32_t>(OvkZByteOrder::GetUInt32(header + 8, false)), nullptr));
    if (!object || container->Seek(start + headerSize) != kOvkOk || object->ReadFrom(container) != kOvkOk)
        return nullptr;
    return object.release();
}

OvkZResult OvkFBaseParamClass::WriteObject(OvkFBaseParamClass* object, OvkZFileFormat* container)
{
    if (object == nullptr || container == nullptr)
        return kOvkFErrGeneral;
    int position = 0;
    OvkZResult r = container->Tell(&position);
    if (r != kOvkOk)
        return r;
    // Version at 0, header size at 4, filter ID at 8. WriteTo must follow directly, because
    // ReadObject expects the parameter header where this one ends.
    uint8_t header[kRecordHeaderSize] = {};
    OvkZByteOrder::PutUInt32(header, 1, false);
    OvkZByteOrder::PutUInt32(header + 4, kRecordHeaderSize, false);
    OvkZByteOrder::PutUInt32(header + 8, static_cast<uint32_t>(object->GetFilterId()), false);
    r = container->WriteData(header, kRecordHeaderSize);
    return r != kOvkOk ? r : object->WriteTo(container);
}
