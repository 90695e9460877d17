#ifndef PARAMSTESTSUPPORT_H
#define PARAMSTESTSUPPORT_H
// Byte fixtures for the parameter streams: little-endian integers and the
// storage's portable doubles, appended in the order a test lists them.
#include "OvkZStorage.h"

#include <stdint.h>

#include <string>
#include <vector>

namespace params_test {

struct Bytes {
    std::vector<uint8_t> v;
    Bytes& B(int x)
    {
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    Bytes& I(int32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
        return *this;
    }
    Bytes& D(double x)
    {
        unsigned char d[8];
        OvkZStorage::EncodeDouble(x, d);
        v.insert(v.end(), d, d + 8);
        return *this;
    }
    Bytes& S(const std::string& s)
    {
        I(static_cast<int32_t>(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Raw(const void* p, size_t n)
    {
        v.insert(v.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return *this;
    }
};

// The bytes a writer put into a fresh memory stream.
template <class T> std::vector<uint8_t> Stream(const T& object, OvkZResult* result = nullptr)
{
    OvkZStorageMemoryWrite m;
    const OvkZResult r = object.Write(&m);
    if (result != nullptr)
        *result = r;
    std::vector<uint8_t> out(static_cast<size_t>(m.GetLength()));
    (void)m.SeekTo(0, kOvkSeekStart);
    if (!out.empty())
        (void)m.ReadExact(out.data(), static_cast<int>(out.size()));
    return out;
}

// A read-only stream over bytes.
struct Source {
    explicit Source(const std::vector<uint8_t>& bytes) : data(bytes), s(data.data(), static_cast<int>(data.size())) { }
    std::vector<uint8_t> data;
    OvkZStorageMemBrowse s;
};

}  // namespace params_test

#endif
