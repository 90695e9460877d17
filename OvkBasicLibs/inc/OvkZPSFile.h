#ifndef OVKZPSFILE_H
#define OVKZPSFILE_H
// Photoshop image resources ("8BIM" blocks, also the payload of a JPEG APP13
// "Photoshop 3.0" segment) and Photoshop files: header, image resources and
// the rows of the merged image's channel planes, raw or PackBits-packed.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZIptc.h"
#include "OvkZObject.h"
#include "OvkZPSChannelRows.h"
#include "OvkZString.h"

class OvkZStorage;

// One image resource: its ID, its name and its data bytes.
class OvkZPSImageResourceElem : public OvkZContainer {
public:
    OvkZPSImageResourceElem() = default;
    OvkZPSImageResourceElem(const OvkZPSImageResourceElem& other);
    ~OvkZPSImageResourceElem() override;
    // The serialised size, pad byte included.
    int GetSize() const override;

    // Parses one resource from the available bytes; answers the bytes
    // consumed (pad byte included) or 0 when they do not hold one (-1 when
    // memory runs out).
    int ReadFrom(const uint8_t* bytes, int available);
    // -1 when the capacity is below GetSize; else writes the resource, 0.
    [[nodiscard]] OvkZResult WriteTo(uint8_t* out, int capacity) const;

    uint16_t GetId() const { return m_id; }
    void SetId(uint16_t id) { m_id = id; }
    const OvkZString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

private:
    OvkZString m_name;
    uint16_t m_id = 0;
};

// A block of image resources in file order; owns its resources.
class OvkZPSImageResource : public OvkZContainerHolder {
public:
    OvkZPSImageResource() = default;
    ~OvkZPSImageResource() override;

    OvkZPSImageResourceElem* GetResource(int index) const
    {
        return static_cast<OvkZPSImageResourceElem*>(GetContainer(index));
    }
    // The first resource with the ID, or null.
    // <windows.h> renames FindResource to FindResourceA or FindResourceW; the
    // operation keeps its own name here, and a caller that sees the macro
    // reaches it through the renamed forms.
#pragma push_macro("FindResource")
#undef FindResource
    OvkZPSImageResourceElem* FindResource(uint16_t id) const;
    OvkZPSImageResourceElem* FindResourceA(uint16_t id) const
    {
        return FindResource(id);
    }
    OvkZPSImageResourceElem* FindResourceW(uint16_t id) const
    {
        return FindResource(id);
    }
#pragma pop_macro("FindResource")

    // Reads exactly length bytes from the storage and parses them.
    [[nodiscard]] OvkZResult ReadSection(OvkZStorage* storage, int length);
    [[nodiscard]] OvkZResult Parse(const uint8_t* bytes, int length);
    // A new IPTC record from resource 1028 (the caller owns it), or null.
    OvkZIptcRecord* GetIptc() const;
    // Replaces the first resource 1028 by the records (none for null).
    [[nodiscard]] OvkZResult SetIptc(const OvkZIptcRecord* record);
    // The payload of an APP13 segment: "Photoshop 3.0", a zero byte, the resources.
    [[nodiscard]] OvkZResult WriteApp13(OvkZTypedBuffer<uint8_t>* out) const;
};

// The 26 header bytes of a Photoshop file as read.
struct OvkZPSFileHeader {
    char signature[4] = {'8', 'B', 'P', 'S'};
    uint16_t version = 1;
    uint8_t reserved[6] = {};
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;
    uint16_t colorMode = 0;
};

// The colour-mode data and the layer and mask information are read past and
// not kept.
struct OvkZPSColorModeData { };
struct OvkZPSLayerMaskInformation { };

// A Photoshop file: its header, image resources and the row table of the
// merged image. Rows are read one at a time from the storage given to Read.
class OvkZPSFile {
public:
    OvkZPSFile();
    OvkZPSFile(const OvkZPSFile&) = delete;
    OvkZPSFile& operator=(const OvkZPSFile&) = delete;
    virtual ~OvkZPSFile();

    [[nodiscard]] OvkZResult Read(OvkZStorage* storage);
    int GetWidth() const { return static_cast<int>(m_header->width); }
    int GetHeight() const { return static_cast<int>(m_header->height); }
    uint16_t GetChannels() const { return m_header->channels; }
    uint16_t GetColorMode() const { return m_header->colorMode; }
    uint16_t GetCompression() const { return m_compression; }
    const OvkZPSFileHeader& GetHeader() const { return *m_header; }
    OvkZPSImageResource* GetImageResources() const { return m_resources; }

    // Reads row `row` of channel plane `plane`; on success *out receives a
    // new block of GetWidth() bytes (delete[] by the caller).
    [[nodiscard]] OvkZResult ReadRow(OvkZStorage* storage, int plane, int row, uint8_t** out);

    // PackBits: unpacks n packed bytes into a row of w bytes; bytes the
    // packed data do not reach are left as they are.
    static void UnpackBits(const uint8_t* packed, int n, uint8_t* row, int w);

    // Where a row lies in the storage: its position and byte count (-1 for a
    // row whose count could not be read).
    typedef OvkZPSRowEntry RowEntry;

private:
    void FreeRowTable();

    OvkZPSFileHeader* m_header = nullptr;
    OvkZPSColorModeData* m_colorModeData = nullptr;
    OvkZPSImageResource* m_resources = nullptr;
    OvkZPSLayerMaskInformation* m_layerMask = nullptr;
    uint16_t m_compression = 0;
    int m_planeCount = 0;
    OvkZPSChannelRows* m_planes = nullptr;  // owned, one per channel
};

#endif
