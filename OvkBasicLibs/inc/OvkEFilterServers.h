#ifndef OVKEFILTERSERVERS_H
#define OVKEFILTERSERVERS_H
// The line-filter servers of the filter pipeline: the colour noise cut and
// the edge-adaptive sharpening of the filter library, run over the rows of
// their source through the line-filter server.
#include <stdint.h>

#include "OvkETransformServer.h"
#include "OvkFDevelopFinishStages.h"

class OvkEImageSettings;

// The noise cut (OvkFNoiseCut). Its settings answer a copy marked "noise
// reduction done" (the third flag byte) while the cut is active.
class OvkENoiseCutServer : public OvkELineFilterServer {
public:
    // The filter's defaults (128, 30, 128, 0, 30).
    OvkENoiseCutServer();
    ~OvkENoiseCutServer() override;

    int32_t GetTypeId() const override { return kOvkETypeNoiseCutServer; }
    // Sets the embedded filter and the block up, then the base's begin; a
    // set-up failure is answered and no rows are begun.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    // The source's settings; while the cut is active and they do not say
    // noise reduction is done, a private copy (owned here) that says so.
    OvkEImageSettings* GetSettings() override;

    // Strength, closeness limit, far divisor, isolated strength and level. 0.
    virtual OvkZResult SetParameters(int32_t strength, int32_t second, int32_t third, int32_t fourth, int32_t fifth);
    // Writes only the outputs given.
    virtual void GetParameters(int32_t* strength, int32_t* second, int32_t* third, int32_t* fourth,
                               int32_t* fifth) const;

    OvkFNoiseCut& GetFilterObject() { return m_filter; }

private:
    OvkFNoiseCut m_filter;
    OvkFNoiseCutParams m_params;
    OvkEImageSettings* m_ownSettings = nullptr;  // owned
};

// The sharpening (OvkFSmartSharp); the server sets the block's first seven
// values.
class OvkESmartSharpServer : public OvkELineFilterServer {
public:
    // The filter's defaults (0, 3, 32, 112, 128, 64, 200, -1, 0).
    OvkESmartSharpServer();

    int32_t GetTypeId() const override { return kOvkETypeSmartSharpServer; }
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;

    // values: seven integers (amount first). 0; -1 for null.
    virtual OvkZResult SetParameters(const int32_t* values);
    // Writes the seven values when values is given.
    virtual void GetParameters(int32_t* values) const;

private:
    OvkFSmartSharp m_filter;
    OvkFSmartSharpParams m_params;
};

#endif
