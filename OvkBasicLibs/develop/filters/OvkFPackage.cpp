/*
 * Keeps a named, ordered list of filter operations that can be copied, compared, stored, loaded
 * and applied. The list owns its elements: Add, Copy and ReadFrom put heap objects in and
 * RemoveAll deletes them, so a caller must not delete an operation it has handed over. Copy clones
 * the operations, so two packages do not share list elements. WriteTo and ReadFrom agree on one
 * layout, a header followed by the operation objects.
 */
#include "OvkFPackage.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"

namespace {
namespace ovkf_package {

// The cast is unchecked; it holds because Add, Copy and ReadFrom link in OvkFBaseParamClass
// objects and nothing else.
OvkFBaseParamClass* AsParam(OvkZListElement* e)
{
    return static_cast<OvkFBaseParamClass*>(e);
}

}  // namespace ovkf_package
}  // namespace

OvkFPackage::OvkFPackage(const OvkFPackage& other)
{
    (void)Copy(other);
}

OvkFPackage::~OvkFPackage()
{
    RemoveAll();
    free(m_name);
}

OvkFPackage* OvkFPackage::Clone() const
{
    return new (std::nothrow) OvkFPackage(*this);
}

void OvkFPackage::RemoveAll()
{
    // Each element is unlinked before it is deleted, so the list does not point at a freed object.
    while (OvkZListElement* e = m_operations.RemoveHead())
        delete ovkf_package::AsParam(e);
}

OvkFBaseParamClass* OvkFPackage::GetAt(int32_t index)
{
    return ovkf_package::AsParam(m_operations.GetAt(index));
}

void OvkFPackage::Add(OvkFBaseParamClass* operation)
{
    if (operation != nullptr)
        m_operations.AddTail(operation);
}

bool OvkFPackage::SetName(const char* name)
{
    free(m_name);
    m_name = nullptr;
    // An empty name is stored as null, so IsEqual treats unnamed and empty-named packages alike.
    if (name == nullptr || *name == '\0')
        return true;
    m_name = strdup(name);
    return m_name != nullptr;
}

OvkZResult OvkFPackage::Copy(const OvkFPackage& other)
{
    if (&other == this)
        return kOvkOk;
    // Must follow the self-copy test, since clearing first would empty the source too.
    RemoveAll();
    OvkZResult r = SetName(other.m_name) ? kOvkOk : kOvkErrNoMemory;
    for (OvkZListElement* e = other.m_operations.GetHead(); e != nullptr && e != other.m_operations.End();
         e = e->GetNext()) {
        OvkFBaseParamClass* copy = ovkf_package::AsParam(e)->Clone();
        // A failed clone is left out and the loop goes on; the result reports the shortage.
        if (copy == nullptr)
            r = kOvkErrNoMemory;
        else
            m_operations.AddTail(copy);
    }
    return r;
}

bool OvkFPackage::IsEqual(const OvkFPackage& other) const
{
    if ((m_name == nullptr) != (other.m_name == nullptr) || (m_name != nullptr && strcmp(m_name, other.m_name) != 0) ||
        GetCount() != other.GetCount())
        return false;
    const OvkZListElement* a = m_operations.GetHead();
    const OvkZListElement* b = other.m_operations.GetHead();
    // Equal counts were checked above, so b cannot run past its list while a is walked.
    for (int32_t i = 0; i < GetCount(); ++i, a = a->GetNext(), b = b->GetNext())
        if (!ovkf_package::AsParam(const_cast<OvkZListElement*>(a))
                 ->IsEqual(ovkf_package::AsParam(const_cast<OvkZListElement*>(b))))
            return false;
    return true;
}

OvkZResult OvkFPackage::Apply(OvkZTccb* buffer, const OvkZRect* rect, void* progressContext, OvkFProgressFunc progress,
                              int32_t channels, OvkZTccb* selectMask, bool growByMargins)
{
    return OvkFAutoCorrect::ApplyPackage(buffer, this, rect, progressContext, progress, channels, selectMask,
                                         growByMargins);
}

OvkZResult OvkFPackage::ReadFrom(OvkZFileFormat* container, OvkZProgress* /*progress*/, int32_t position)
{
    if (container == nullptr)
        return kOvkFErrGeneral;
    // A position equal to GetCount() is allowed and appends.
    if (position < 0 || position > GetCount())
        return kOvkErrListPosition;
    int start = 0;
    OvkZResult r = container->Tell(&start);
    if (r != kOvkOk)
        return r;
    uint8_t header[kHeaderSize];
    r = container->ReadData(header, kHeaderSize);
    if (r != kOvkOk)
        return r;
    if (OvkZByteOrder::GetUInt32(header, false) != 1)
        return kOvkErrContainerVersion;
    // Stored numbers above INT32_MAX turn negative here, 0xFFFFFFFF into -1, and the test below
    // rejects them. The offset counts from the header's start, not the container's.
    const int32_t offset = static_cast<int32_t>(OvkZByteOrder::GetUInt32(header + 4, false));
    const int32_t count = static_cast<int32_t>(OvkZByteOrder::GetUInt32(header + 8, false));
    // An offset back into the header, or a negative count, cannot be right.
    if (offset < kHeaderSize || count < 0 || static_cast<int64_t>(start) + offset > INT32_MAX)
        return kOvkErrContainerBadBlock;
    r = container->Seek(start + offset);
    if (r != kOvkOk)
        return r;
    for (int32_t i = 0; i < count; ++i) {
        OvkFBaseParamClass* operation = OvkFBaseParamClass::ReadObject(container);
        if (operation == nullptr)
            return kOvkFErrGeneral;
        // Adding i keeps the stored order: with position 2, three operations land at 2, 3 and 4.
        if (m_operations.InsertAt(operation, position + i) != kOvkOk) {
            // A refused object is not in the list, so RemoveAll would not reach it.
            delete operation;
            return kOvkErrListPosition;
        }
    }
    return kOvkOk;
}

OvkZResult OvkFPackage::WriteTo(OvkZFileFormat* container)
{
    if (container == nullptr)
        return kOvkFErrGeneral;
    uint8_t header[kHeaderSize] = {};
    OvkZByteOrder::PutUInt32(header, 1, false);
    // The operations follow the header directly, so the offset is the header's own size.
    OvkZByteOrder::PutUInt32(header + 4, kHeaderSize, false);
    OvkZByteOrder::PutUInt32(header + 8, static_cast<uint32_t>(GetCount()), false);
    OvkZResult r = container->WriteData(header, kHeaderSize);
    for (OvkZListElement* e = m_operations.GetHead(); r == kOvkOk && e != nullptr && e != m_operations.End();
         e = e->GetNext())
        r = OvkFBaseParamClass::WriteObject(ovkf_package::AsParam(e), container);
    return r;
}
