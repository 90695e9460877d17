#ifndef OVKBGIOACCESSALL_H
#define OVKBGIOACCESSALL_H
// The reader and writer accesses with every built-in format, installed as
// the module's defaults, and the JPEG-only accesses of the catalogue's JPEG
// path.
//
// The full accesses keep the plain accesses' plug-in machinery and number
// their objects: plug-in entries first, then the rows of their built-in
// table. The JPEG-only accesses offer the built-in JPEG reader (writer)
// alone and never consult the full tables.
#include "OvkBDLLAccess.h"

// Module switch, 1 at load: while it is off the full reader access has no
// GIF row.
void OvkBGSetGifReaderSwitch(int value);
int OvkBGGetGifReaderSwitch();
// A second switch of the same kind (1 at load) that no table consults.
void OvkBGSetSwitch2(int value);
int OvkBGGetSwitch2();
// Kind 1 sets both switches, 2 only the GIF reading switch, 3 only the
// second switch; other kinds change nothing. The getter answers the second
// switch (as 0 or 1) for kind 3 and the GIF reading switch otherwise.
void OvkBGSetCodecSwitches(int value, int kind);
int OvkBGGetCodecSwitch(int kind);

class OvkBGIOR;
class OvkBGIOW;

// The FlashPix and Photo CD rows of the tables: a new reader or writer
// (null without memory).
OvkBGIOR* OvkBGNewFpxReader();
OvkBGIOR* OvkBGNewPcdReader();
OvkBGIOW* OvkBGNewFpxWriter();

class OvkBGIORAccessAllNoExifDLL : public OvkBGIORAccess {
public:
    enum { kBuiltInRows = 23, kGifRow = 22 };

    // Plug-in entries + 23 (22 while the GIF reading switch is off).
    int GetCount() override;
    OvkBResult ReleaseReader(OvkBGIOR* reader) override;
    OvkBGIOR* CreateReader(int index) override;
    OvkBGIOR* CreateReaderByType(int type) override;  // types 0 to 22: CreateReader(type)
};

class OvkBGIOWAccessAllNoExifDLL : public OvkBGIOWAccess {
public:
    enum { kBuiltInRows = 7, kCountedRows = 11 };

    // Plug-in entries + 11; the four indices behind the seven rows make
    // nothing.
    int GetCount() override;
    OvkBResult ReleaseWriter(OvkBGIOW* writer) override;
    OvkBGIOW* CreateWriter(int index) override;
};

class OvkBGIORAccess_JpegNoDLL : public OvkBGIORAccess {
public:
    // Non-zero: a request by path answers the JPEG reader of index 0,
    // whatever the name.
    void SetAlwaysJpeg(unsigned int flag) { m_alwaysJpeg = flag; }
    unsigned int GetAlwaysJpeg() const { return m_alwaysJpeg; }

    OvkBGIOR* GetReaderForPath(const OvkBMPathName* path) override;
    OvkBResult ReleaseReader(OvkBGIOR* reader) override;  // deletes; 0
    // Index 0 or 1: a JPEG reader whose reading mode is the index; else none.
    OvkBGIOR* CreateReader(int index) override;

private:
    unsigned int m_alwaysJpeg = 0;
};

class OvkBGIOWAccess_JpegNoDLL : public OvkBGIOWAccess {
public:
    void SetAlwaysJpeg(unsigned int flag) { m_alwaysJpeg = flag; }
    unsigned int GetAlwaysJpeg() const { return m_alwaysJpeg; }

    OvkBGIOW* GetWriterForPath(const OvkBMPathName* path) override;
    OvkBResult ReleaseWriter(OvkBGIOW* writer) override;  // deletes; 0
    // Index 0 to 3: a codec-library JPEG writer of that format row; else none.
    OvkBGIOW* CreateWriter(int index) override;

private:
    unsigned int m_alwaysJpeg = 0;
};

#endif
