#ifndef OVKZERROR_H
#define OVKZERROR_H
// Result codes of the imaging library's core classes. 16-bit signed values:
// 0 is success, failures are negative and grouped in hundreds by family.
// Where a code is widened to 32 bits it keeps its 16-bit value. The file
// layer's small codes (-1 .. -14) and the codec library's 1001 and up have
// their own enums beside their classes.

typedef short OvkZResult;

enum OvkZResultCode : short {
    kOvkOk = 0,

    // General (-10001 .. -10006)
    kOvkErrFailed = -10001,
    kOvkErrBadArgument = -10002,
    kOvkErrNoMemory = -10003,
    kOvkErrNoStream = -10004,       // missing stream or failed creation
    kOvkErrBadPixelSize = -10005,
    kOvkErrNotSupported = -10006,

    // Matrices (-101xx)
    kOvkErrSingularMatrix = -10101,

    // Lists (-102xx); the format readers also answer -10202 for a file they cannot use
    kOvkErrListPosition = -10202,

    // Virtual memory, frame pool and page files (-103xx)

    // Image buffers and sections (-104xx)

    // File objects (-105xx)

    // Byte streams (-106xx)

    // Container files (-107xx)

    // Colour reduction (-108xx)

    // Typed attributes (-15000 .. -15002)

    // Working-set calls (-21000, -21001); -21000 is also a layer position out of range

    // Layer display (-25000)

    // Image host and its loaders (-26000 .. -26006)
};

// A short English description of a code, for logs and test messages.
const char* OvkZResultText(int code);

// Broken invariants: logged to the debugger output and reported, never silent.
void OvkZAssertFailed(const char* expression, const char* file, int line);
#define OVK_ASSERT(e) ((e) ? (void)0 : OvkZAssertFailed(#e, __FILE__, __LINE__))

#endif
