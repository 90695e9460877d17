#ifndef OVKZMEMVIRTUALFILEIO_H
#define OVKZMEMVIRTUALFILEIO_H
// Page files of the virtual memory: the portable one over C file streams and
// the Win32 one over a file handle. Offsets and sizes are 64-bit values
// passed as a low and a high 32-bit word; (-1, -1) as an offset means the
// current position and, for opening, a size of (-1, -1) accepts any size.
#include <stdint.h>
#include <stdio.h>

#include "OvkZError.h"
#include "OvkZObject.h"

// The portable page file, and the interface every page file implements.
// Reads and writes of different threads may overlap (the virtual memory
// moves blocks with none of its own locks held); the page file's own spin
// lock keeps each seek with its transfer and guards length changes and
// reopening.
class OvkZMemVirtualFileIO : public OvkZSemaphore {
public:
    enum { kPathSize = 512, kCopyPiece = 16384 };

    OvkZMemVirtualFileIO() = default;
    OvkZMemVirtualFileIO(const OvkZMemVirtualFileIO&) = delete;
    OvkZMemVirtualFileIO& operator=(const OvkZMemVirtualFileIO&) = delete;

    // Closes the file.
    virtual ~OvkZMemVirtualFileIO();
    // Makes a new file of the size: -10308 open, -10322 the path exists,
    // -10310 cannot be made (or the size needs the high word).
    [[nodiscard]] virtual OvkZResult Create(const char* path, uint32_t sizeLow, uint32_t sizeHigh);
    // Opens an existing file, checking its size: -10308, -10318 missing,
    // -10319 another size, -10310.
    [[nodiscard]] virtual OvkZResult Open(const char* path, uint32_t sizeLow, uint32_t sizeHigh);
    // Deletes a file: -10311 when that fails.
    [[nodiscard]] virtual OvkZResult Remove(const char* path);
    // Copies the whole open file into a new file at path (replacing it).
    [[nodiscard]] virtual OvkZResult CopyTo(const char* path);
    // -10309 when nothing is open.
    virtual OvkZResult Close();
    // Exactly length bytes: -10315 not open, -10312 seek, -10314 short read.
    [[nodiscard]] virtual OvkZResult Read(void* buffer, uint32_t length, uint32_t offsetLow, uint32_t offsetHigh);
    // -10315 not open, -10312 seek, -10313 failed or short write.
    [[nodiscard]] virtual OvkZResult Write(const void* buffer, uint32_t length, uint32_t offsetLow,
                                           uint32_t offsetHigh);
    virtual OvkZResult Flush();
    // 0 when unchanged; -10320 when it cannot be set (the portable file
    // cannot shrink).
    [[nodiscard]] virtual OvkZResult SetLength(uint32_t sizeLow, uint32_t sizeHigh);
    // Closes and opens the same path again, accepting any size.
    [[nodiscard]] virtual OvkZResult Reopen();

    virtual bool IsOpen() const { return m_stream != nullptr; }
    const char* GetPath() const { return m_path; }
    uint64_t GetSize() const { return (static_cast<uint64_t>(m_sizeHigh) << 32) | m_sizeLow; }

    static uint64_t Join(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }
    static bool IsCurrentPosition(uint32_t low, uint32_t high) { return low == 0xFFFFFFFFu && high == 0xFFFFFFFFu; }

protected:
    // Keeps path when it fits; false for null or too long paths.
    bool KeepPath(const char* path);
    void KeepSize(uint64_t size);
    static bool PathExists(const char* path);
    static bool FileSizeOf(const char* path, uint64_t* size);

    FILE* m_stream = nullptr;  // null = closed
    char m_path[kPathSize] = {};
    uint32_t m_sizeLow = 0;
    uint32_t m_sizeHigh = 0;
    bool m_lastWasWrite = false;  // a stream must seek between a write and a read
};

// The Win32 page file: opened exclusively, not shared, with a random-access
// hint. It can shrink.
class OvkYTccbFileIO : public OvkZMemVirtualFileIO {
public:
    OvkYTccbFileIO() = default;
    ~OvkYTccbFileIO() override;

    OvkZResult Create(const char* path, uint32_t sizeLow, uint32_t sizeHigh) override;
    OvkZResult Open(const char* path, uint32_t sizeLow, uint32_t sizeHigh) override;
    OvkZResult CopyTo(const char* path) override;
    OvkZResult Close() override;
    OvkZResult Read(void* buffer, uint32_t length, uint32_t offsetLow, uint32_t offsetHigh) override;
    OvkZResult Write(const void* buffer, uint32_t length, uint32_t offsetLow, uint32_t offsetHigh) override;
    OvkZResult Flush() override;
    OvkZResult SetLength(uint32_t sizeLow, uint32_t sizeHigh) override;
    OvkZResult Reopen() override;
    bool IsOpen() const override { return m_handle != kInvalidHandle; }

    // Test seam: a folder standing in for a full volume. While a refusal is
    // installed, a file it answers true for (by path) is refused every growth
    // as a full volume refuses it (-10320); null removes it.
    typedef bool (*GrowthRefusal)(const char* path);
    static void SetGrowthRefusalForTest(GrowthRefusal refusal);

private:
    static void* const kInvalidHandle;
    OvkZResult SetLengthLocked(uint64_t size);

    void* m_handle = kInvalidHandle;  // HANDLE; the invalid handle value = closed
};

#endif
