#ifndef OVKXTCCBHOST_H
#define OVKXTCCBHOST_H
// The image host: starts and stops the image-buffer system of the process
// (the one buffer manager with its real-memory budget, a swap section
// claimed by holding its lock file, the default section, the display
// object), and loads simple raw and headerless picture files into image
// buffers. Process-wide state; start and stop run on the thread that loads
// the library, the loaders on their caller's thread.
//
// The library's display objects live with the host: the buffer manager,
// the display object and the layer display over it are built at load and
// destroyed at unload, the host's exit steps running first.
#include <windows.h>
#include <stdint.h>

#include "OvkZError.h"

// winuser.h's macro would take OvkXTccbHost::LoadImage's name; callers of
// the Win32 call use ::LoadImageA, which is the same.
#undef LoadImage

class OvkZImageFileIORead;
class OvkZImageFileIOWrite;
class OvkXLayerDisp;
class OvkXTccbDisp;
class OvkYTccbManager;
class OvkYTccbSection;
class OvkZProgress;
class OvkZTccb;

class OvkXTccbHost {
public:
    enum : int64_t {
        kMinBudget = 8 * 1024 * 1024,
        kDiskReserve = 10 * 1024 * 1024,
        kBlockSize = 4096,
    };
    enum { kPathSize = 512, kMaxSectionNumbers = 9999, kStaleNumbers = 99 };

    // Starts the system: budget in bytes, swap size in bytes (low and high
    // words), swap directory (null: the current directory), display option
    // (1: work-buffer mode), auto-expansion of the pool, address-space limit
    // in bytes. 0; -26002 too little disk space; -26001 no section could be
    // claimed; -26000 a bad swap directory; -1 no display buffer; or the
    // manager's start code. A start while started changes nothing and
    // answers 0.
    [[nodiscard]] static OvkZResult Init(int32_t budget, uint32_t swapLow, uint32_t swapHigh, const char* swapDirectory,
                                         int displayOption, bool autoExpand, uint32_t addressLimit);
    // Stops it: the result of deleting the sections (0 when all went well).
    // Closes and deletes the lock file and releases the tablet binding also
    // when not started.
    static OvkZResult Exit();
    // Sets the memory mode and, for a budget above 0, the budget (8 MiB to
    // RequestRealMemory); then runs ControlRealMem. 0.
    static OvkZResult SetRealMemMode(int32_t unused, int32_t mode, int32_t budget);
    // Lets owners of buffers with a memory callback free them when physical
    // memory runs short and the pool is exhausted and mostly dirty.
    static void ControlRealMem();

    // Fills an existing buffer from a file chosen by extension (".rgb" and
    // ".ipr", the camera dumps "_raw0", else the installed reader). 0 done,
    // 1 cancelled, -26005 unreadable, -10409 no row accessor, -10402 for a
    // target that has no 4-byte pixels where a loader needs them.
    [[nodiscard]] static OvkZResult LoadImage(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                              int maxWidth, int maxHeight, OvkZProgress* progress);
    // The size line of a raw pair's ".ipr" file: four non-negative decimal
    // numbers (width, height, left, top) whose picture fits: width x height
    // x 3 bytes in 64 bits, left + width and top + height within 32 bits.
    // False for anything else (values then untouched).
    static bool ParseRawPairHeader(const char* line, int32_t values[4]);
    // The size line of the ".ipr" file at path (its first line, at most 127
    // characters) through ParseRawPairHeader.
    static bool ReadRawPairHeader(const char* path, int32_t values[4]);
    [[nodiscard]] static OvkZResult LoadRgb(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                            OvkZProgress* progress);
    [[nodiscard]] static OvkZResult LoadKodakRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                                 OvkZProgress* progress);
    [[nodiscard]] static OvkZResult LoadNikonRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                                 OvkZProgress* progress);
    [[nodiscard]] static OvkZResult LoadFujiRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                                OvkZProgress* progress);
    [[nodiscard]] static OvkZResult LoadMamiyaRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                                  OvkZProgress* progress);
    [[nodiscard]] static OvkZResult LoadSharpRaw(OvkZTccb* target, const char* path, int optimiseMode,
                                                 OvkZProgress* progress);

    // State.
    static bool IsStarted();
    static OvkYTccbSection* GetDefaultSection();  // null when not started
    static OvkYTccbManager& GetManager();
    static OvkXTccbDisp& GetDisplay();
    static OvkXLayerDisp& GetLayerDisp();
    static const char* GetSwapDirectory();  // ends in a backslash; empty before a start
    static const char* GetSectionName();    // "DefaultTCCBSection" and four digits
    static int64_t GetRequestRealMemory();
    // Block reuse. The pool keeps the blocks of buffers deleted since,
    // committed and in memory, up to a quarter of RequestRealMemory and 128
    // MiB (one 24-megapixel picture of 4-byte pixels and its edges), and
    // hands them out before any new one: a viewer that drops one picture for
    // the next, and thumbnails made and dropped by the thousand, find their
    // blocks ready. Any thread of the process takes and gives back blocks
    // through the buffer manager, whose locks guard the kept list.
    //
    // Starts worker threads that make the blocks for bytes of pictures
    // ready ahead of the first picture (at most the room left among the kept
    // blocks): the pool grows, each new block's pages are brought into
    // memory, and the blocks wait among the kept ones
    // (OvkZMemVirtualManager::PrepareFrames). A block the system hands out
    // anew costs a page fault per page at its first write, some 0.1 to 0.5 s
    // for a 24-megapixel picture under Wine; the program asks for this at
    // its start, and a picture opened right after it finds the first blocks
    // ready while the rest follow. The workers (a few, one processor left
    // for the program) share the frames out between them, so that their
    // page faults are served side by side. Once blocks are taken from the
    // prepared ones meanwhile (that picture), the workers keep only a stock
    // ahead of it and wait while the stock is full, going on at full speed
    // when nothing has been taken for a few milliseconds. False (nothing started)
    // when the host is not started, bytes is not above 0, a preparation is
    // still running or no thread could be started. Exit stops the workers
    // and waits for them.
    static bool PrepareBlocks(int64_t bytes);
    // Waits up to milliseconds for the preparation to end; true when none
    // runs (any more). Gives the bytes made ready so far when asked, also
    // while the workers run.
    static bool WaitBlocksPrepared(uint32_t milliseconds, int64_t* prepared = nullptr);
    static int64_t GetBudget();
    static int32_t GetMemoryMode();
    static bool IsTabletAvailable();
    // The buffer the framework's image window leaves with the host (the
    // global layer display's work buffer); deleted at exit.
    static void SetWorkBuffer(OvkZTccb* buffer);
    // The catalogue layer's reader and writer (not owned), set by whoever
    // starts the host after the start.
    static void SetImageFileIO(OvkZImageFileIORead* reader, OvkZImageFileIOWrite* writer);
    static OvkZImageFileIORead* GetImageFileReader();
    static OvkZImageFileIOWrite* GetImageFileWriter();

    // The rules of the start, on their own (sizes in bytes, 64-bit).
    // The most real memory the budget may reach; never below 8 MiB.
    static int64_t RequestFor(uint64_t freeBytes, uint64_t totalBytes, bool windowsNT);
    // The budget argument within 8 MiB and the request.
    static int64_t BudgetFor(int64_t budget, int64_t request);
    // The pool the manager starts with for a budget.
    static int64_t PoolFor(int64_t budget, uint64_t freeBytes);
    // Whether the volume's free space holds the swap size beyond 10 MiB.
    static bool DiskIsEnough(uint64_t freeBytes, uint64_t swapBytes);
    // Answers the free bytes of the volume of a directory; false when it
    // cannot tell. The start asks the system unless a test installs its own.
    typedef bool (*FreeSpaceQuery)(const char* directory, uint64_t* freeBytes);
    static void SetFreeSpaceQuery(FreeSpaceQuery query);
    // The size of a ".nikon_raw0" dump of fileBytes bytes; false for others.
    static bool NikonDumpSize(int64_t fileBytes, int* width, int* height);
    // The four channel gains of the ".sharp_raw0" dump.
    static void SharpGains(double gains[4]);

    // The block coding of the default section through the installed reader
    // and writer (JPEG): the decoder writes coded data into a buffer at
    // (left, top); the encoder answers a heap block the caller frees.
    static OvkZResult DecodeJpegBlock(OvkZTccb* destination, const void* data, int32_t length, int32_t left,
                                      int32_t top, int32_t optimiseMode);
    static OvkZResult EncodeJpegBlock(OvkZTccb* buffer, void** data, int32_t* length, void* settings);
};

#endif
