#ifndef OVKEEXPORT_H
#define OVKEEXPORT_H
// Entry points of the image-processing engine that the framework calls
// across the library boundary, exported from Corvane.dll under these plain
// names. They check nothing beyond what is said, forward to one body of
// the engine and hand the result back; nothing throws across them. Engine
// images they answer are new with a reference count of 0: the caller
// deletes them (or hands them to a reference holder). An engine image
// passed in is never deleted or changed. The engine must have been started
// (OvkEStartup.h).
#include <stdint.h>

#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZPixel.h"
#include "OvkZTextStyle.h"

class OvkEImageServerTccb;
class OvkETalvornAppSettingParam;
class OvkETalvornDevelopParameter;
class OvkETalvornFilterParameter;
class OvkRawDevelopParams;
class OvkXTccbDisp;
class OvkXTccbPicView;
class OvkZBSStyledText;
class OvkZLayer;
class OvkZProgress;
class OvkZTccb;

extern "C" {

// path is a C string. The LZW test first (an LZW TIFF answers null), then
// the picture by its extension.
OvkEImageServerTccb* Tal_OvkETalvorn_Read(const void* path, const OvkRawDevelopParams* rawParameters, uint8_t thumbnail,
                                          uint8_t upright, int32_t format, uint8_t preview, OvkZProgress* progress);
// The maker's raw file developed with develop (null: the defaults).
OvkEImageServerTccb* Tal_OvkETalvorn_ReadTRF(const void* path, const OvkETalvornDevelopParameter* develop,
                                             uint8_t thumbnail, uint8_t upright, int32_t format, uint8_t preview,
                                             OvkZProgress* progress);
// An edit-parameter file rebuilt into its edited picture; filterOut and
// settingOut (may be null) receive the stored sets the file holds.
OvkEImageServerTccb* Tal_OvkETalvorn_ReadTEF(const void* path, OvkETalvornDevelopParameter* develop,
                                             OvkETalvornFilterParameter* filterOut,
                                             OvkETalvornAppSettingParam* settingOut, uint8_t thumbnail, uint8_t upright,
                                             int32_t format, uint8_t preview, OvkZProgress* progress, int32_t drawText);
// The maker's filter pipeline; trimUnresized: the trimming rectangle is in
// unresized coordinates.
OvkEImageServerTccb* Tal_OvkETalvorn_Filter(OvkEImageServerTccb* image, const OvkETalvornFilterParameter& parameters,
                                            uint8_t trimUnresized);
OvkEImageServerTccb* Tal_OvkE_FixLayer(OvkEImageServerTccb* image, OvkZLayer* layer);
OvkEImageServerTccb* Tal_OvkE_FixText(OvkEImageServerTccb* image, const OvkZPoint& position,
                                      const OvkZStringList& lines, const OvkZTextStyle& style,
                                      const unsigned char& alpha, const unsigned char& shadow,
                                      const OvkZPixel24& shadowColour, const OvkZPoint& shadowOffset);
// Four 8-bit channels from a 16-bit picture.
OvkEImageServerTccb* Tal_OvkETalvorn_Convert08Channel(OvkEImageServerTccb* image);

// A new text object showing the lines in the style, its opacity alpha: a
// cache of 4-byte pixels in the engine's default section, size limits of
// 1,000 x 1,000 (also while tracking), visible, transparent, render mode 2,
// the Windows text runs. The first call switches the text renderer to its
// metafile cache and to sizes as given. Null without the image host or
// memory. The caller owns the object (or gives it to a layer).
OvkZBSStyledText* Tal_OvkE_CreateBSText(const OvkZStringList& lines, const OvkZTextStyle& style,
                                        const unsigned char& alpha);

// A new buffer in the buffer host's default section, appended to its list
// (it belongs to the section); null without one.
OvkZTccb* Tal_OvkXTccbHost_CreateTccb(long pixelSize, const void* fill, long fillLength, long kind, char* name);
// The buffer host's display object; null before the buffer system started.
OvkXTccbDisp* Tal_OvkXTccbHost_GetDisplayObject();
// A new picture view, or null; deleting null does nothing.
OvkXTccbPicView* Tal_New_OvkXTccbPicView();
void Tal_Delete_OvkXTccbPicView(OvkXTccbPicView* view);
// The engine's output colour-profile method: 1 for any non-zero method.
void Tal_SetOutputICCMethod(int method);
// The method as stored (1 until the first call).
int Tal_GetOutputICCMethod();

}  // extern "C"

#endif
