/*
 * Owns an optional look-up table set next to the opacity settings that feed it. GetSet creates the
 * set on first need, a copied holder gets a set of its own, and DeleteSet does the freeing.
 * SetMode chooses the kind of the set, and ApplyOpacity hands the stored settings to it.
 */
#include "OvkZBlendHolder.h"

#include "OvkZLookUpTable.h"

#include <new>

namespace {
namespace ovkz_blend_holder {

// Constant-initialised, so it exists before any static constructor of the
// library runs; its destructor is registered at load and runs at unload.
OvkZBlendHolder g_defaultHolder;

}  // namespace ovkz_blend_holder
}  // namespace

OvkZBlendHolder::OvkZBlendHolder(const OvkZBlendHolder& other)
    : m_opacity(other.m_opacity), m_threshold(other.m_threshold), m_opacityKind(other.m_opacityKind)
{
    if (other.m_set != nullptr)
        m_set = new (std::nothrow) OvkZLookUpTableSet(*other.m_set);
}

OvkZBlendHolder& OvkZBlendHolder::operator=(const OvkZBlendHolder& other)
{
    // Without this test DeleteSet would free the very set that is about to be copied.
    if (this == &other)
        return *this;
    DeleteSet();
    if (other.m_set != nullptr)
        m_set = new (std::nothrow) OvkZLookUpTableSet(*other.m_set);
    m_opacity = other.m_opacity;
    m_threshold = other.m_threshold;
    m_opacityKind = other.m_opacityKind;
    return *this;
}

OvkZBlendHolder::~OvkZBlendHolder()
{
    DeleteSet();
}

void OvkZBlendHolder::DeleteSet()
{
    delete m_set;
    m_set = nullptr;
}

OvkZLookUpTableSet* OvkZBlendHolder::GetSet()
{
    if (m_set == nullptr) {
        m_set = new (std::nothrow) OvkZLookUpTableSet();
        if (m_set != nullptr)
            m_set->SetKind(kModeOpacity);
    }
    return m_set;
}

bool OvkZBlendHolder::SetMode(uint32_t mode)
{
    if (mode == kModeKeep)
        return true;
    // This mode drops the set, yet a later GetSet or ApplyOpacity creates a new one, which starts
    // as kModeOpacity.
    if (mode == kModeNoTables) {
        DeleteSet();
        return true;
    }
    OvkZLookUpTableSet* set = GetSet();
    if (set == nullptr)
        return false;
    set->SetKind(mode);
    return true;
}

bool OvkZBlendHolder::ApplyOpacity()
{
    OvkZLookUpTableSet* set = GetSet();
    if (set == nullptr)
        return false;
    return set->SetOpacity(m_opacityKind, m_threshold, m_opacity);
}

OvkZBlendHolder* OvkZBlendHolder::GetDefault()
{
    using namespace ovkz_blend_holder;
    return &g_defaultHolder;
}
