#ifndef CORVANE_CBCT_CALC_H
#define CORVANE_CBCT_CALC_H
// The framework's static utility class: the process-wide modal lock and the
// framework's one message box; path, name and number texts; file searches,
// shell file operations and registry values; geometry, drawing, fonts, date
// texts and the counted UTF-16 strings of the camera protocol. Every member
// is static; nothing creates an instance.
//
// Texts are in the system's multi-byte code page. Path arithmetic finds the
// last backslash and the last dot with a lead-byte-aware search (Shift-JIS,
// OvkZMbcs), so a trail byte equal to '\\' or '.' is never a separator.
#include <stdint.h>

#include "afx.h"

class OvkEImageServerTccb;
class OvkETalvornAppSettingParam;
class OvkETalvornDevelopParameter;
class OvkETalvornFilterParameter;
class OvkNMFolderUpdate;
class OvkYTccb;
class OvkZString;
class OvkZStringList;
class OvkZTccb;
class OvkZTextStyle;
struct OvkZRect;

// One file of a CopyFiles operation: the source path and the file name
// (with extension) it gets in the target folder. CopyFiles appends new
// records; the caller deletes them.
struct CBCT_CopyFilePair {
    CString m_strSource;
    CString m_strDestName;
};

class CBCT_EditData;
class CBCT_FileData;
struct OvkZPixel32;
typedef OvkZPixel32 _OVKZPIXEL32;

// The caller's progress callback of a read: code, percentage, user data (the
// window given) and the path; zero cancels.
typedef unsigned char (*CBCT_ReadProgress)(int32_t code, int32_t value, void* userData, const OvkZString& text);

// Saves an engine image in an engine write format (OvkEImageOutput.h)
// through a temporary file: the target is replaced in one step from a
// complete copy beside it, only when writing succeeded and its disk has
// room. Shows text 40011 when writing fails (40033 comes from the free-space
// check); a failed replacement shows nothing. A failure leaves the target
// as it was and no temporary file.
bool g_fnSaveFile(CString path, OvkEImageServerTccb* image, int32_t format, int32_t thumbnail, int32_t qualityType,
                  long quality);
// g_fnSaveFile in two steps, for savers that write on worker threads: the
// first writes the file under a unique name in the application's temporary
// folder and shows nothing (safe on several threads at once; empty when
// writing failed, nothing left behind); the second, on the user-interface
// thread, shows what g_fnSaveFile shows (40011 for an empty temp) and
// places the file as it does. A temp that is not placed is given to
// g_fnDiscardSaveTemp; after either, nothing of it is left.
CString g_fnWriteSaveTemp(const CString& path, OvkEImageServerTccb* image, int32_t format, int32_t thumbnail,
                         int32_t qualityType, long quality);
bool g_fnPlaceSaveTemp(const CString& temp, const CString& path);
void g_fnDiscardSaveTemp(const CString& temp);
// The same for an edit-parameter file; a failed replacement also shows
// text 40011.
bool g_fnSaveEditFile(CString path, const OvkETalvornDevelopParameter* develop,
                      const OvkETalvornFilterParameter* filter, const OvkETalvornAppSettingParam* setting,
                      CString source, OvkZTccb* preview, OvkZTccb* thumbnail);

class CBCT_Calc {
public:
    CBCT_Calc() { }
    CBCT_Calc(const CBCT_Calc&) { }
    CBCT_Calc& operator=(const CBCT_Calc&) { return *this; }
    virtual ~CBCT_Calc() { }

    // ---- Modal lock and message boxes -------------------------------------
    // Every modal dialog, message box and shell prompt of the framework runs
    // inside one lock level: while a level is open a computer-based-training
    // hook on the main thread refuses the activation of windows the modal
    // window does not own, and the browse, capture and edit frames get
    // WM_ENABLE 0 (1 when the last level closes). The lock may be taken on
    // any thread.

    // Runs the dialog's modal loop inside a lock level; answers its result.
    static int DoModal(CDialog* dialog);
    // Opens a level for the window (may be null); answers the enclosing
    // level's window, which the caller hands back to DoModalUnLock.
    static CWnd* DoModalLock(CWnd* window);
    static void DoModalUnLock(CWnd* previous);
    // True while a level is open; read without the lock's section.
    static bool IsModalLocked();
    // The visible top-level window owned by the window (or its top-level
    // ancestor) that comes first in the Z order; the window when none.
    static HWND GetMyPopup(HWND window);
    // True when the window is the owner or its owner chain reaches the owner
    // or the owner's top-level ancestor; false when either is null.
    static bool IsOwner(HWND window, HWND owner);
    // Sends to a window of the calling thread (its answer), posts to another
    // thread's window (0); 0 and nothing delivered for a null window.
    static LRESULT SendPostMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam);
    // The framework's message box, under the lock; the type goes to the
    // system unchanged. A null owner takes the active window.
    static int BCT_MessageBox(CWnd* owner, LPCSTR text, UINT type);

protected:
    // Tells the three frames whether a level is open (the argument is not
    // used); 1 when none is, else 0.
    static int EnableAllFrame(long unused);

private:
    static bool IsActiveNG(CWnd* window, int flash);
    static LRESULT CALLBACK DoModalCBTProc(int code, WPARAM wParam, LPARAM lParam);

    static CCriticalSection m_ModalSection;  // guards the three members below
    static volatile LONG m_lModalCount;      // open levels; interlocked inside the section
    static CWnd* m_pActiveModal;             // window of the innermost level; not owned
    static HHOOK m_hModalLockHook;           // the WH_CBT hook while one is installed

    friend class CBCT_CalcProbe;  // lets tests read the lock's state

public:
    // ---- Path and name parts ---------------------------------------------
    static CString GetEXT(CString path);                 // after the last dot; "" without one
    static CString GetFolderPath(CString path);          // before the last '\\'; "C:" becomes "C:\\"
    static CString GetFilePathResolveExt(CString path);  // before the last dot; "" without one
    static CString GetFileName(CString path);            // name without folder and extension
    static CString GetFileNameExt(CString path);         // after the last '\\'; a root "C:\\" whole
    static int CheckBackSlash(CString path);             // 1 when it ends in a real '\\'
    static int CheckFolderInFile(CString file, CString folder);
    // 0 when a character starting with the byte does not fit the room with
    // a terminator (a lead byte needs 3, any other byte 2); else 1.
    static int GetLeadByte(BYTE first, int room);

    // ---- Words and quotes ------------------------------------------------
    static CString GetSpaceString(CString text);   // the first word
    static CString GetDoubleString(CString text);  // between the first and the last '"'
    // 1 when the name has none of the forbidden characters (ten of them, or
    // with allowPath the six that a path may not hold either).
    static int NoUseString(CString name, int allowPath);

    // ---- Numbers -----------------------------------------------------------
    static CString GetSequentialNumber(unsigned __int64 value, int width);
    static int GetFileMaxCnt(int digits);  // 9, 99, 999, 9999; else 0
    // The decimal value of a text of digits only; 0 for any other text, for
    // the empty text and for a value above 2^64 - 1.
    static unsigned __int64 atoUint64(LPCSTR text);

    // ---- Files and folders -------------------------------------------------
    // Resolves a shell link file into target (size bytes) and find data;
    // answers the first failing HRESULT, else S_OK.
    static long GetShortcutLink(LPSTR link, LPSTR target, int size, WIN32_FIND_DATAA* findData);
    // 1 with the file's last-write time (local) and, when asked, its size
    // and attribute byte; 0 when the file cannot be found.
    static int GetUpdateTime(LPCSTR path, COleDateTime& time, CFileStatus* status);
    // 1 when a probe file could be written whole in the folder; the probe
    // never stays behind.
    static int IsWirteOKFolder(CString folder);
    // TRUE when the path names an existing folder; FALSE for an empty path.
    static BOOL IsDirectory(const CString& path);
    // Appends A:\ and C:\ to Z:\ whose roots answer; the list's new size.
    static int GetEnableDrives(CStringArray* list);
    static CString GetStanderdFolder();  // My Pictures, My Documents, the desktop, "C:\\"
    // 1 when the record's shell folder can be opened and listed (the listing
    // runs inside the modal lock with the owner as modal window).
    static int IsAccessRights(OvkNMFolderUpdate* folder, CWnd* owner);
    // Appends the folder's entries that pass the filter and flags to the list.
    static void SearchFiles(CString folder, CStringArray* list, CString filter, int recurse, int imagesOnly,
                            int includeAll);

    // ---- Picture kinds ---------------------------------------------------
    static int CheckFileFormat(CString path);  // 1 for the framework's picture extensions
    static int CheckFileType(CString path);    // the extension's kind bit, 0 for others

    // ---- Shell file operations (inside the modal lock) ---------------------
    // Deletes the listed paths in one operation; 1 when it succeeded and was
    // not aborted, 0 otherwise and for an empty list. The window is not used.
    static int RemoveFiles(CStringArray* files, int recycle, HWND window, int progress);
    // Copies (copy nonzero) or moves the listed files that exist into the
    // folder in one operation; numbering picks a free name_n, shellRename lets
    // the shell rename on collision. With pairs, a new record of two CString
    // (a CBCT_CopyFilePair) is appended per file taking part; the caller
    // deletes them.
    static void CopyFiles(CStringArray* files, CString folder, int copy, int numbering, int shellRename,
                          CPtrArray* pairs);

    // ---- Registry (each opens and closes its key) ------------------------
    static int SetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, LPCSTR text);
    static int SetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, DWORD value);
    static int SetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, BYTE* data, DWORD size);
    static int GetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, CString& text);
    static int GetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, DWORD* value);
    static int GetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, BYTE* data, DWORD* size);

    // ---- Geometry --------------------------------------------------------
    static CRect Calc4x3Rect(CRect rect);                       // largest 4:3 (3:4) rectangle, centred
    static CRect CalcFittingRect(CRect frame, CRect picture);   // the picture inside the frame
    static CRect CalcTrimmingRect(CRect frame, CRect picture);  // the picture covering the frame
    static int IsScreenPoint(CPoint point);
    // 1 when the lines, set as a text object in the style and opacity and
    // placed at scale 0.1, are narrower than the rectangle; else 0 (also
    // when no text object can be made).
    static int IsCreateTextLayer(OvkZRect rect, OvkZTextStyle style, OvkZStringList lines, BYTE alpha);
    // ---- Pictures into image buffers ---------------------------------------
    // Every buffer answered is the caller's (DeleteTccb); 32 bits a pixel
    // (blue, green, red, alpha) unless said otherwise.

    // The picture of a file: the engine's reader (raw ".trf" and edit ".tef"
    // files developed with their recorded settings at the reduction 1, 8 or
    // 16), 16-bit answers brought to 8 bits and moved to (0, 0). Flags A
    // and B go to the engine as its first and fourth flags; a ".tef" read
    // with either comes upright by its Exif orientation. Null when nothing
    // was read or the callback cancelled.
    static OvkZTccb* ReadRawImage(CString path, int reduction, int flagA, int flagB, CBCT_ReadProgress callback,
                                  CWnd* window);
    // ReadRawImage, else the library's JPEG decoder for ".jpg"/".jpeg",
    // else the general file loader. Size mode 0 (or above 4): as read; 1, 2:
    // half, quarter size; 3: exactly width x height covered and centred
    // (only when both are 1 or more); 4: fitted inside width x height on
    // white. Null when nothing was read or a smaller copy is empty.
    static OvkYTccb* ReadImageFile(CString path, int unused, int mode, int width, int height);
    // The engine's picture (a ".trf" reduced by 16 for a thumbnail) and the
    // record's path and name; null without a record or a picture.
    static OvkZTccb* ReadImageAndFileData(CString path, CBCT_FileData* record, int thumbnail);
    static void SetImageInfo(CString path, CBCT_FileData* record);
    // The developed colour of one raw pixel into bytes 0-2 (blue, green,
    // red); 1 when a pixel came back, else 0 with the pixel untouched.
    static int CalcGetPixelRawData(CString path, CPoint point, _OVKZPIXEL32& pixel);
    // The buffer's rectangle copied to (0, 0) of a new buffer of its pixel
    // size (4, else 8); null for null or when a row cannot be moved.
    static OvkZTccb* CopyTccb(OvkZTccb* buffer);
    // An 8-byte-pixel buffer as 4-byte pixels (high bytes, alpha 255); null
    // for a 4-byte buffer or when a row cannot be moved.
    static OvkYTccb* ConvertTccb(OvkYTccb* buffer);
    // A 32-bit bottom-up DIB of the buffer reduced by the largest n <=
    // factor that keeps both sides at 100 or more: the 1,076-byte header
    // block and the pixel block (delete[] both). Null when a block cannot be
    // had or (pixels) the rows cannot be read.
    static BITMAPINFO* GetBMPInfo(OvkZTccb* buffer, int factor);
    static BYTE* GetDIBData(OvkZTccb* buffer, int factor);
    // Copies source's rectangle into destination; pixels of the key colour
    // get alpha 0.
    static void SetAlphaBlend(OvkZTccb* destination, OvkZTccb* source, COLORREF key);
    // A new empty buffer of the buffer host filled with 0xFF (null without
    // the host), and a buffer given back to its section (null ignored).
    static OvkYTccb* CreateWhiteTccb(int pixelSize);
    static void DeleteTccb(OvkZTccb* buffer);

    // ---- Saving, turning and edit-parameter files ----------------------
    // Framework format number 1-6 (JPEG, JPEG plain, TIFF, TIFF plain, TIFF
    // 16-bit, BMP) and JPEG quality number 0-3 (99, 95, 91, else 75)
    // through g_fnSaveFile; 1 when saved, 0 otherwise (any other number).
    static int Write(CString path, OvkEImageServerTccb* image, int unused, DWORD format, int quality);
    // Turns the files by 90, 180 or 270 degrees: by their Exif orientation
    // (option "ExifRotate" 0, raw and edit files), losslessly (baseline
    // JPEG) or by re-encoding. results (may be null) gets one value a file:
    // 1 pixels turned, 0 orientation rewritten, not turned or failed.
    static void RotateFile(CStringArray* files, int angle, CArray<int, int>* results, CWnd* parent);
    // 1 when the engine reads the file into a picture it can write back.
    static int IsRotateEnabledFile(CString path);
    // The stored sets of a ".tef" or ".tsf" file into the given objects
    // (null skipped; a set that cannot be read leaves its object); 0, or -1
    // for another extension.
    static int Load_TEF_TSF(CString path, void* unused, OvkETalvornDevelopParameter* develop,
                            OvkETalvornFilterParameter* filter, OvkETalvornAppSettingParam* setting);
    // Writes a ".tef" (with a preview and a thumbnail of the image turned
    // upright) or a ".trf" edit-parameter file of the edit data; the
    // trimming is stored in the coordinates of the unturned picture.
    static int Save_TEF_TSF(CString path, CBCT_FileData* record, OvkEImageServerTccb* image, CBCT_EditData* edit);

    // ---- Development tags -------------------------------------------------
    // The settings a raw file records into edit data; 1 when it records
    // adjusted settings. The record form fills display items 9-13.
    static int GetRawTagParam(CString path, CBCT_EditData* edit);
    static int GetRawTagParam(CString path, CBCT_FileData* record);
    // Writes adjusted settings into the raw file (a copy at destination, or
    // the source itself when inPlace is set).
    static void ChangeRowTag(CString source, CString destination, OvkETalvornDevelopParameter* develop,
                             CBCT_EditData* edit, int inPlace);
    static CString GetRawWhiteBalanceString(CBCT_EditData* edit, long temperature, long step);
    // The exposure value as the rational the tag takes: n / 10^k with the
    // smallest k (at most 6) that makes n whole, else n rounded at 10^6.
    static void ExposureRational(double value, int32_t* numerator, int32_t* denominator);
    static CString GetExifString(int item, CString path);

    // ---- Text-layer placeholders ----------------------------------------
    // The caption of placeholder item 0 .. 23 as the text-layer editor shows
    // it ("" for another item), and its value for a file from the record
    // (items 21 and 22 the shooting date-time and date).
    static CString GetPopupMenuString(int item);
    static CString GetExifString_Ex(int item, CString path, CBCT_FileData* data);
    // Hands the captions, values and the fit test to the engine's rebuild
    // of edit-parameter files.
    static void InstallTextLayerServices();

    // ---- Drawing ---------------------------------------------------------
    // Draws the rectangle's outline with the pen, then deletes the pen's
    // GDI object (the pen is used up).
    static void DrawRectangle(CDC* dc, CPen* pen, CRect rect);
    static void DrawRectButton(CDC* dc, CRect rect, COLORREF light, COLORREF dark);
    // Draws a 32-bit picture cropped to the destination's proportions.
    static void DrawPrictureTrimming(CDC* dc, CRect dest, BITMAPINFO* info, BYTE* pixels);

    // ---- Text and fonts --------------------------------------------------
    static CSize GetDrawTextSize(CString text, CDC* dc, CFont* font);
    // size * 96 / the device's logical pixels per inch.
    static double GetProofSize(CDC* dc, double size, bool vertical);
    // Sets the process's dialog font on the window and its direct children.
    static bool SetDialogGDIFont(CWnd* window);

    // ---- Dates and times (a null time gives the empty text) ---------------
    static CString GetSystemFormatTime(CTime* time, int layout, int fourDigitYear);
    static CString GetSystemFormatTime(COleDateTime* time, int layout, int fourDigitYear);
    static CString GetTimeString(CTime* time, int layout, int order);
    static CString GetTimeString(COleDateTime* time, int layout, int order);
    // Fill a combo box (any combo-box window) with texts and select the first.
    static void LoadStringFormatOptional(CWnd* combo, CStringArray* texts);
    static void LoadStringFormatDate(CWnd* combo);
    static void LoadStringFormatDateTime(CWnd* combo);

    // ---- Counted UTF-16 strings --------------------------------------------
    // One count byte (units including the terminating zero), then the units
    // little-endian; the empty text is the single byte 0. A text of more
    // than 254 units keeps its first 254. The caller deletes[] the block;
    // *length gets its size in bytes.
    static BYTE* AnsiToUnicode(CString text, int* length);
    // The block's counted units in the system code page; length gets the
    // bytes the conversion wrote.
    static CString UnicodeToAnsi(BYTE* block, int& length);
};

// The JPEG quality of an entry of the dialogs' compression lists (0 highest,
// 1 high, 2 normal): 99, 95 or 91; `otherwise` for any other entry.
int CBCT_JpegQualityOfEntry(int entry, int otherwise);

#endif
