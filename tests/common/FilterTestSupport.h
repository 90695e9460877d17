#ifndef CORVANE_FILTERTESTSUPPORT_H
#define CORVANE_FILTERTESTSUPPORT_H
// A filter and its parameter class for tests of the filter protocol, the
// parameter records, the runner and operation packages: it XORs the colour
// bytes of 32-bit rows with the first byte of its 256-byte block (default
// 0xFF: the negative). Registered under a filter id of the factory's table.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OvkFBase.h"
#include "OvkFBaseParamClass.h"
#include "OvkZFileFormat.h"

namespace filter_test {

const int32_t kTestFilterId = 2500;
const int32_t kTestBlockSize = 256;

class XorFilter : public OvkFBase {
public:
    OvkZResult GetParamInfo(int32_t* info) override
    {
        if (info != nullptr) {
            info[0] = 0;
            info[1] = kTestBlockSize;
        }
        return kOvkOk;
    }
    OvkZResult PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t) override
    {
        return kOvkFErrNotSupported;
    }
    OvkZResult GetDefaultParameter(void* block) override
    {
        memset(block, 0, kTestBlockSize);
        static_cast<uint8_t*>(block)[0] = 0xFF;
        return kOvkOk;
    }
    OvkZResult Setup(const OvkFImageDescription* d, OvkFImageDescription* out, OvkFPullFunc pull, void* block) override
    {
        const OvkZResult r = CheckBitsPerPixel(d->bitsPerPixel);
        if (r != kOvkOk)
            return r;
        m_width = d->width;
        m_pull = pull;
        if (block != nullptr)
            m_value = static_cast<uint8_t*>(block)[0];
        else
            m_value = 0xFF;
        if (out != nullptr)
            *out = *d;
        ++setups;
        return kOvkOk;
    }
    OvkZResult ProcessRow(void* context, void* row) override
    {
        const OvkZResult r = m_pull(context, row);
        if (r != kOvkOk)
            return r;
        return ProcessRowInPlace(row, m_width);
    }
    OvkZResult End() override { return kOvkOk; }
    OvkZResult Abort() override { return kOvkOk; }
    OvkZResult CheckBitsPerPixel(int32_t bits) override { return bits == 32 ? kOvkOk : kOvkFErrBitsPerPixel; }
    bool IsPointFilter() override { return true; }
    OvkZResult ProcessRowInPlace(void* pixels, int32_t count) override
    {
        uint8_t* p = static_cast<uint8_t*>(pixels);
        for (int32_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                p[4 * i + c] ^= m_value;
        return kOvkOk;
    }

    static int setups;

private:
    int32_t m_width = 0;
    OvkFPullFunc m_pull = nullptr;
    uint8_t m_value = 0xFF;
};
inline int XorFilter::setups = 0;

class XorParam : public OvkFBaseParamClass {
public:
    XorParam() { }
    XorParam(const XorParam& other) : OvkFBaseParamClass(other) { }
    int32_t GetFilterId() const override { return kTestFilterId; }
    OvkFBase* CreateFilter() const override { return new XorFilter; }
    int32_t GetParamSize() const override { return kTestBlockSize; }

    static OvkFBaseParamClass* Create(OvkFBaseParamClass* source)
    {
        return source != nullptr ? new XorParam(*static_cast<XorParam*>(source)) : new XorParam;
    }
    // A parameter object whose filter XORs with value.
    static XorParam* Make(uint8_t value, bool enabled = true)
    {
        XorParam* p = new XorParam;
        uint8_t block[kTestBlockSize] = {};
        block[0] = value;
        block[200] = static_cast<uint8_t>(value + 1);
        (void)p->SetParam(block);
        p->SetEnabled(enabled);
        return p;
    }
};

// The description of one row of width pixels of bits per pixel.
inline OvkFImageDescription RowDescription(int32_t bits, int32_t width)
{
    OvkFImageDescription d;
    d.Init();
    d.bitsPerPixel = bits;
    d.width = d.imageWidth = width;
    d.height = d.imageHeight = 1;
    return d;
}

// Writes a new container at path with one block, filled by write.
inline void WriteOneBlock(const std::string& path, const std::function<void(OvkZFileFormat*)>& write)
{
    OvkZFileFormat w;
    ASSERT_EQ(w.CreateAlways(path.c_str()), kOvkOk);
    ASSERT_EQ(w.BeginBlock(7, 0), kOvkOk);
    write(&w);
    ASSERT_EQ(w.EndBlock(), kOvkOk);
    ASSERT_EQ(w.Close(), kOvkOk);
}

inline void WriteOneBlock(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteOneBlock(path, [&](OvkZFileFormat* w) {
        if (!bytes.empty()) {
            EXPECT_EQ(w->WriteData(bytes.data(), int(bytes.size())), kOvkOk);
        }
    });
}

// Opens the container at path at its first block's data; the data length.
inline int OpenFirstBlock(const std::string& path, OvkZFileFormat* file)
{
    int kind = 0, value = 0, length = 0;
    EXPECT_EQ(file->Open(path.c_str()), kOvkOk);
    EXPECT_EQ(file->NextBlock(&kind, &value, &length), kOvkOk);
    return length;
}

// The data of the first block of the container at path.
inline std::vector<uint8_t> ReadFirstBlock(const std::string& path)
{
    OvkZFileFormat r;
    std::vector<uint8_t> bytes(size_t(OpenFirstBlock(path, &r)));
    if (!bytes.empty()) {
        EXPECT_EQ(r.ReadData(bytes.data(), int(bytes.size())), kOvkOk);
    }
    return bytes;
}

// Registers the test class with the factory (idempotent).
inline void Register()
{
    OvkFBaseParamClass::RegisterClass(kTestFilterId, XorParam::Create);
}

}  // namespace filter_test

#endif
