#ifndef CORVANE_TESTS_BYTESPICTUREIO_H
#define CORVANE_TESTS_BYTESPICTUREIO_H
// Stands in for the engine in batch runs: a "picture" is the source's
// bytes (a missing or empty source reads as none), saved as they are.
#include "CBCT_BatchJob.h"
#include "TestSupport.h"

#include <cstdint>
#include <vector>

namespace batch_test {

class BytesPictureIO : public CBCT_BatchPictureIO {
public:
    void* ReadAndFilter(const CString& source, int) override
    {
        auto* bytes = new std::vector<uint8_t>();
        if (!corvane_test::ReadWholeFile(static_cast<const char*>(source), bytes) || bytes->empty()) {
            delete bytes;
            return nullptr;
        }
        return bytes;
    }
    bool Save(void* picture, const CString&, HANDLE& file, const CBCT_BatchFormat&, int, DWORD*) override
    {
        auto* bytes = static_cast<std::vector<uint8_t>*>(picture);
        DWORD written = 0;
        return WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr) != 0;
    }
    void ReleasePicture(void* picture) override { delete static_cast<std::vector<uint8_t>*>(picture); }
};

}  // namespace batch_test

#endif
