#ifndef OVKYFILEKIND_H
#define OVKYFILEKIND_H
// An extension with its dot (".jpg") and the numeric file kind it stands for:
// TIFF, JPEG, camera thumbnail, Photoshop or one of the known camera raw
// formats. The owner may also keep a kind code of its own in it.
#include "OvkZString.h"

// File kinds answered by OvkYPathSpecFileKind::ComputeFileKind.
enum OvkYFileKind {
    kOvkYFileKindUnknown = -1,
    kOvkYFileKindNone = 0,  // empty text
    kOvkYFileKindTiff = 100,
    kOvkYFileKindJpeg = 101,
    kOvkYFileKindThumbnail = 102,
    kOvkYFileKindPhotoshop = 150,
    kOvkYFileKindCrw = 202,
    kOvkYFileKindNef = 212,
    kOvkYFileKindTrf = 222,
    kOvkYFileKindMrw = 232,
    kOvkYFileKindPef = 242,
    kOvkYFileKindRaf = 252,
    kOvkYFileKindDcr = 272,
    kOvkYFileKindMef = 282,
};

// Empty bases kept for the family's shape; they carry nothing.
class OvkYPathSpecBasicFunctions { };
class OvkYPathSpecTypeDefine { };

class OvkYPathSpecFileKind : public OvkYPathSpecBasicFunctions, public OvkYPathSpecTypeDefine {
public:
    OvkYPathSpecFileKind() = default;
    explicit OvkYPathSpecFileKind(const char* text) { SetTextOrClear(text); }
    OvkYPathSpecFileKind(const OvkYPathSpecFileKind& other) { Assign(other); }
    OvkYPathSpecFileKind& operator=(const OvkYPathSpecFileKind& other)
    {
        Assign(other);
        return *this;
    }
    virtual ~OvkYPathSpecFileKind() = default;

    // Copies the other's text and kind code.
    virtual void Assign(const OvkYPathSpecFileKind& other);
    // 1 when the texts are equal ignoring the case of ASCII letters.
    virtual int Equals(const OvkYPathSpecFileKind& other) const;
    virtual int NotEquals(const OvkYPathSpecFileKind& other) const;
    // The text with one trailing '/' removed and every other '/' turned into '\'.
    virtual OvkZString GetNormalized() const;
    virtual void SetText(const char* text);
    virtual void CopyTextTo(OvkZString* out) const;
    // Replaces the text (null empties it); the kind code becomes -1.
    virtual void SetTextOrClear(const char* text);
    virtual OvkZString GetText() const;
    virtual void Clear();
    // The kind of the text taken as an extension with its dot; not stored.
    virtual int ComputeFileKind() const;
    virtual void SetFileKind(int kind);
    virtual int GetFileKind() const;

private:
    OvkZString m_text;
    int m_kind = kOvkYFileKindUnknown;
};

#endif
