#ifndef OVKERAWREADER_H
#define OVKERAWREADER_H
// Camera raw readers: format readers whose rows come out of a raw
// development run. Opening reads the file's metadata through the maker's
// metadata class and develops the whole picture; a row before the current
// one, or a read rectangle outside the developed region, restarts the run
// (on that rectangle when the developer can); the PEF and TRF readers also
// restart on clearly smaller requests. Previews come from the cameras' own
// embedded pictures.
#include <stdint.h>

#include "OvkESourceReader.h"
#include "OvkRawDevelopParams.h"
#include "OvkRawDeveloper.h"

class OvkERawReader : public OvkEFormatReader {
public:
    OvkERawReader() { }
    ~OvkERawReader() override;

    int32_t GetTypeId() const override { return kOvkETypeRawReader; }
    // The crop rectangle when one is set, otherwise the bounds.
    void GetBounds(OvkZRect* out) override;
    // Requests 32, 64 and -2 (as 32). Reads the metadata, develops the whole
    // picture and hands the developer's factors, colour space and colour
    // record to the settings and metadata.
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
    OvkZResult ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                       const OvkZRect& readRect, const OvkELevels& black, const OvkELevels& white,
                       int32_t rowIndex) override;
    // The reads' progress is also the developer's, asked before each raw
    // row it reads (ahead of the rows when it develops in bands), until
    // EndRows.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    OvkZResult EndRows() override;
    OvkZResult CloseFormat() override;
    void ExtractPreview(OvkZObjRef* holder, OvkZStorage* storage, OvkZTiffExif* metadata, int32_t flags) override;

    // A non-empty rectangle becomes the crop; null or an empty one clears it.
    // 0.
    virtual OvkZResult SetCrop(const OvkZRect* rect);
    virtual void GetDevelopParams(OvkRawDevelopParams* out) const;
    // Null restores the default set.
    virtual void SetDevelopParams(const OvkRawDevelopParams* params);

    // The developer's kind code of the reader's raw kind; -1 for none.
    virtual int32_t GetDeveloperKind() const { return -1; }
    const OvkZRect& GetDevelopedRect() const { return m_developed; }
    const OvkZRect& GetCrop() const { return m_crop; }
    // How many development runs were started (for tests and statistics).
    int32_t GetRunCount() const { return m_runs; }

protected:
    // Whether the metadata is read before development (all but MEF).
    virtual bool ReadsMetadataFirst() const { return true; }
    // Starts a run over request (null: the whole picture); the developer's
    // code.
    OvkZResult StartRun(OvkZStorage* storage, const OvkZRect* request);
    // Applies a crop given in file pixels when it lies inside the bounds.
    void ApplyFileCrop(OvkZRect crop, const OvkZRect& bounds);

    OvkRawDeveloper m_developer;
    int32_t m_developedRow = 0;
    OvkZRect m_crop;
    int32_t m_kindCode = -1;
    int32_t m_rawPosition = 0;
    uint8_t m_developing = 0;
    OvkZRect m_developed;
    OvkRawDevelopParams m_params;
    int32_t m_runs = 0;
};

class OvkETrfReader : public OvkERawReader {
public:
    OvkETrfReader();
    int32_t GetTypeId() const override { return kOvkETypeTrfReader; }
    OvkEPathSource* NewInstance() const override;
    bool QueryMark() override { return false; }
    int32_t GetDeveloperKind() const override { return 61; }
    // The centred visible area of the maker note becomes the crop.
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
    // With the parameter set's own tone curves the settings' shading curves
    // are emptied and their first flag set.
    OvkZResult OpenStorage(OvkZStorage* storage, int32_t format) override;
};

class OvkEPefReader : public OvkERawReader {
public:
    OvkEPefReader();
    int32_t GetTypeId() const override { return kOvkETypePefReader; }
    OvkEPathSource* NewInstance() const override;
    bool QueryMark() override { return false; }
    int32_t GetDeveloperKind() const override { return 42; }
    // The maker note's crop origin and size become the crop.
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
};

class OvkENefReader : public OvkERawReader {
public:
    OvkENefReader();
    int32_t GetTypeId() const override { return kOvkETypeNefReader; }
    OvkEPathSource* NewInstance() const override;
    int32_t GetDeveloperKind() const override { return 22; }
};

class OvkEMrwReader : public OvkERawReader {
public:
    OvkEMrwReader();
    int32_t GetTypeId() const override { return kOvkETypeMrwReader; }
    OvkEPathSource* NewInstance() const override;
    int32_t GetDeveloperKind() const override { return 210; }
};

// RAF files cannot be developed here: only their preview is served.
class OvkERafReader : public OvkERawReader {
public:
    OvkERafReader();
    int32_t GetTypeId() const override { return kOvkETypeRafReader; }
    OvkEPathSource* NewInstance() const override;
};

class OvkECrwReader : public OvkERawReader {
public:
    OvkECrwReader();
    int32_t GetTypeId() const override { return kOvkETypeCrwReader; }
    OvkEPathSource* NewInstance() const override;
    int32_t GetDeveloperKind() const override { return 220; }
};

class OvkEMefReader : public OvkERawReader {
public:
    OvkEMefReader();
    int32_t GetTypeId() const override { return kOvkETypeMefReader; }
    OvkEPathSource* NewInstance() const override;
    int32_t GetDeveloperKind() const override { return 52; }

protected:
    bool ReadsMetadataFirst() const override { return false; }
};

#endif
