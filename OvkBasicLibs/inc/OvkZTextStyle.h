#ifndef OVKZTEXTSTYLE_H
#define OVKZTEXTSTYLE_H
// Font, size, style flags and colour of text; stores itself through a stream.
#include "OvkZError.h"
#include "OvkZString.h"

class OvkZStorage;

class OvkZTextStyle {
public:
    enum : unsigned int {
        kBold = 0x01,  // weight 700 instead of 400
        kItalic = 0x02,
        kUnderline = 0x04,
    };

    OvkZTextStyle() = default;
    OvkZTextStyle(const OvkZTextStyle& other) = default;
    OvkZTextStyle& operator=(const OvkZTextStyle& other) = default;
    virtual ~OvkZTextStyle() = default;

    // Face names equal byte for byte and every other field equal.
    bool operator==(const OvkZTextStyle& other) const;
    bool operator!=(const OvkZTextStyle& other) const { return !(*this == other); }

    // Face name (length and bytes), size and flags as 32-bit values, then
    // the three colour components as 16-bit values. Reading changes the
    // style only when every field arrived.
    virtual OvkZResult WriteTo(OvkZStorage* stream) const;
    virtual OvkZResult ReadFrom(OvkZStorage* stream);

    void SetFaceName(const char* name) { m_faceName = name; }
    void SetSize(int size) { m_size = size; }
    void SetBold(unsigned char on) { SetFlag(kBold, on != 0); }
    void SetItalic(unsigned char on) { SetFlag(kItalic, on != 0); }
    void SetUnderline(unsigned char on) { SetFlag(kUnderline, on != 0); }
    void SetFlags(unsigned int flags) { m_flags = flags; }
    void SetValue1(short v) { m_value1 = v; }
    void SetValue2(short v) { m_value2 = v; }
    void SetValue3(short v) { m_value3 = v; }

    const OvkZString& GetFaceName() const { return m_faceName; }
    int GetSize() const { return m_size; }
    unsigned int GetFlags() const { return m_flags; }
    bool IsBold() const { return (m_flags & kBold) != 0; }
    bool IsItalic() const { return (m_flags & kItalic) != 0; }
    bool IsUnderline() const { return (m_flags & kUnderline) != 0; }
    short GetValue1() const { return m_value1; }
    short GetValue2() const { return m_value2; }
    short GetValue3() const { return m_value3; }

private:
    void SetFlag(unsigned int bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

    OvkZString m_faceName;
    int m_size = 0;  // font height; the Win32 layer may multiply it by 10
    unsigned int m_flags = 0;
    short m_value1 = 0;  // colour components in the order the text parameters give them
    short m_value2 = 0;
    short m_value3 = 0;
};

#endif
