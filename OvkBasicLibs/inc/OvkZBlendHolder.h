#ifndef OVKZBLENDHOLDER_H
#define OVKZBLENDHOLDER_H
// The blend holder embedded in every drawing object: its opacity, threshold
// and opacity kind, and the blend tables made from them on first need; and
// the library's one default holder (fully opaque, no tables) that bitmap
// objects hand out while they show their second picture.
#include <stdint.h>

class OvkZLookUpTableSet;

// Owns its table set. No lock: a holder belongs to its drawing object, and
// the default holder is shared read-mostly by every bitmap object.
class OvkZBlendHolder {
public:
    enum : uint32_t {
        kModeKeep = 0x1000,      // SetMode: no change
        kModeNoTables = 0x1001,  // SetMode: delete the set
        kModeOpacity = 0x1002,   // the kind a new set gets
    };

    constexpr OvkZBlendHolder() { }
    // Copies the values and the set deeply (no set when the copy cannot be made).
    OvkZBlendHolder(const OvkZBlendHolder& other);
    OvkZBlendHolder& operator=(const OvkZBlendHolder& other);
    // Destroys and frees the set; the pointer becomes null, so a second
    // destruction finds nothing.
    ~OvkZBlendHolder();

    // The set, made with kind 0x1002 when there is none; null when it cannot
    // be made.
    OvkZLookUpTableSet* GetSet();
    // The set or null; never makes one.
    OvkZLookUpTableSet* PeekSet() const { return m_set; }
    // 0x1000 changes nothing, 0x1001 deletes the set, any other mode goes to
    // the set (made when missing) as its kind. False when no set can be made.
    bool SetMode(uint32_t mode);
    // Hands (kind, threshold, opacity) to the set (made when missing).
    bool ApplyOpacity();

    uint8_t GetOpacity() const { return m_opacity; }
    void SetOpacity(uint8_t opacity) { m_opacity = opacity; }
    uint8_t GetThreshold() const { return m_threshold; }
    void SetThreshold(uint8_t threshold) { m_threshold = threshold; }
    int32_t GetOpacityKind() const { return m_opacityKind; }  // 0 proportional, 1 threshold
    void SetOpacityKind(int32_t kind) { m_opacityKind = kind; }

    // The library's default holder: set up at load, destroyed at unload.
    static OvkZBlendHolder* GetDefault();

private:
    void DeleteSet();

    OvkZLookUpTableSet* m_set = nullptr;  // owned
    uint8_t m_opacity = 255;
    uint8_t m_threshold = 0;
    int32_t m_opacityKind = 0;
};

#endif
