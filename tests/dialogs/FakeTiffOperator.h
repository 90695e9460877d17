#ifndef CORVANE_FAKETIFFOPERATOR_H
#define CORVANE_FAKETIFFOPERATOR_H
// A TIFF operator of one scripted entry: its header fields, its value
// bytes as a file holds them and the byte order; the raw-value query may
// answer fewer bytes than the header's count claims.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "OvkETalExifLib.h"

class FakeTiffOperator : public ITalTiffOperator {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        *out = nullptr;
        return -1;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int32_t FindTag(TalEntry*, ITalTag*) override { return -1; }
    int32_t GetInteger(const TalEntry&, int32_t*) override { return -1; }
    int32_t GetDistortionVersion(int32_t*) override { return -1; }

    bool IsIntelOrder() override { return intel; }
    int32_t GetEntryHeader(const TalEntry&, uint8_t* header) override
    {
        Put16(header, tag);
        Put16(header + 2, type);
        Put32(header + 4, count);
        memset(header + 8, 0, 4);
        return 0;
    }
    int32_t GetRawValue(const TalEntry&, void* buffer, uint32_t* size) override
    {
        if (buffer == nullptr) {
            *size = static_cast<uint32_t>(value.size());
            return 0;
        }
        if (*size < value.size())
            return -1;
        if (!value.empty())
            memcpy(buffer, value.data(), value.size());
        return 0;
    }

    // Values as the file stores them.
    void Put16(uint8_t* p, uint16_t v) const
    {
        p[intel ? 0 : 1] = static_cast<uint8_t>(v);
        p[intel ? 1 : 0] = static_cast<uint8_t>(v >> 8);
    }
    void Put32(uint8_t* p, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            p[intel ? i : 3 - i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Add16(uint16_t v)
    {
        value.resize(value.size() + 2);
        Put16(&value[value.size() - 2], v);
    }
    void Add32(uint32_t v)
    {
        value.resize(value.size() + 4);
        Put32(&value[value.size() - 4], v);
    }

    bool intel = true;
    uint16_t tag = 0x9999;
    uint16_t type = 1;
    uint32_t count = 0;
    std::vector<uint8_t> value;
};

#endif
