#ifndef CORVANE_CBCT_OPTIONDATA_H
#define CORVANE_CBCT_OPTIONDATA_H
// The general option record: start folder, listed file types, rotation, the
// outside editor, full-screen and slide-show options, the colour classes'
// looks and colour management. The application object holds one; the
// settings file fills it at start and saves it at exit.
#include "afx.h"

// A detected outside editor: its program path and display name.
struct CBCT_EditorEntry {
    CString m_strPath;
    CString m_strName;
};

class CBCT_OptionData {
public:
    enum { kClassCount = 3, kDefaultColorCount = 7, kDefaultBitmapCount = 19 };
    // Lists read from the settings file are capped at this length.
    enum { kMaxListSize = 256 };

    CBCT_OptionData() = default;
    virtual ~CBCT_OptionData();
    CBCT_OptionData(const CBCT_OptionData&) = delete;
    CBCT_OptionData& operator=(const CBCT_OptionData&) = delete;

    // Every field to its default, and the editors detected afresh.
    void SetDefault();
    // Empties the editor list and fills it from HKEY_CLASSES_ROOT.
    void DetectPhotoshop();
    void RemoveAllEditors();
    // The own editor when chosen, else the chosen detected entry's path,
    // else the empty text (also for a choice outside the list).
    CString GetApplicationPath() const;
    // The chosen bitmap's path of a class (0 R, 1 Y, 2 B); empty when the
    // class or the chosen index lies outside its list.
    CString GetClassIconFile(int classNumber) const;
    // The chosen colour of a class; FALSE (and nothing) when the index lies
    // outside the list.
    BOOL GetClassColor(int classNumber, COLORREF* colour) const;

    // A file's version block (new[]'d, the caller deletes it) and its first
    // translation (language low word, code page high word); null when none.
    static BYTE* GetVersionBlock(const char* path, DWORD* translation);
    // A string value of a version block under the block's translation, else
    // under the fallback code pages and languages; 1 and at most 255
    // characters, or 0 and the empty text.
    static int GetVersionString(CString& text, const BYTE* block, DWORD translation, const char* name);

    int m_nSelectDir = 0;
    CString m_strStartupDir;
    int m_nDisplayFileType = 1023;
    int m_nExifRotate = 0;
    int m_nRotateDirection = 1;
    int m_nExtApp = 0;
    CArray<CBCT_EditorEntry*, CBCT_EditorEntry*> m_Editors;  // owns its entries
    int m_nPsVersion = 0;
    CString m_strOtherApp;
    int m_nMarginColor = 0;
    int m_nDispMargin = 0;
    int m_nAutoRotate = 0;
    int m_nAutoDirection = 0;
    int m_nPlayInterval = 5;
    int m_nLoop = 1;
    int m_nSelectMonitor = 0;
    int m_nMonitorNumber = 2;
    int m_nClassType = 0;
    CDWordArray m_ClassColors[kClassCount];
    CString m_strClassText[kClassCount];
    CString m_strFontName;
    CStringArray m_ClassBitmaps[kClassCount];
    int m_nColorSelected[kClassCount] = {0, 1, 2};
    int m_nBmpSelected[kClassCount] = {0, 1, 2};
    int m_nSelectDay = 0;
    CString m_strSpare;
    int m_nSelectColorSpace = 0;
    int m_nUseColorSpace = 1;
    int m_nMonitorProfile = 1;
    int m_nPrinterProfile = 1;
};

#endif
