#ifndef CORVANE_CBCT_NAMERULE_H
#define CORVANE_CBCT_NAMERULE_H
// File-naming rules: three name items joined by two one-character
// separators. This is the one body that builds names from a rule for the
// batch run, the raw save and the rename preview; it also keeps a rule's
// settings-file section and picks free numbered names in a folder from one
// listing of it.
#include "afx.h"

#include <set>
#include <string>

// Kinds of a name item (the selection of a slot's item list).
enum NameItemKind {
    kNameItemNone = 0,
    kNameItemOriginal = 1,  // the source's file name without folder and extension
    kNameItemText = 2,      // a text of the slot's history
    kNameItemDate = 3,
    kNameItemDateTime = 4,
    kNameItemNumber = 5,
};

// A rule as its owners keep it.
struct NameConvertionRule {
    int m_nKind[3] = {0, 0, 0};           // item list selections (0-5); the next preset
    int m_nEffectiveKind[3] = {0, 0, 0};  // the kind names are built with: 1-5, else 0
    CString m_strSeparator[2];            // at most one character each; may be empty
    int m_nSelect[3] = {0, 0, 0};         // history index (kind 2) or date layout 0-5 (kinds 3, 4)
    int m_nFigures[3] = {4, 4, 4};        // digits of a number item, 1-4
    int m_nStartNumber[3] = {0, 0, 0};    // first number of a number item, 0-9999
};

// What an item needs to know of the file it names.
struct CBCT_NameSource {
    CString m_strPath;
    BOOL m_bHasRecord = FALSE;     // FALSE: a date item gives its layout's name
    BOOL m_bHasShootDate = FALSE;  // the record's shooting-date text is not "---"
    COleDateTime m_shootDate;
    COleDateTime m_fileDate;  // last write
};

namespace CBCT_NameRule {

// The section names of the three owners.
extern const char* const kSectionRename;  // "CONVERT_NAME_CHANGE"
extern const char* const kSectionBatch;   // "CONVERT_NAME_CHANGE_BAT"
extern const char* const kSectionRaw;     // "CONVERT_NAME_CHANGE_RAW"
const int kHistoryMax = 5;                // texts per slot history
const int kMaxNumberedName = 9998;        // name_1 ... name_9998

int EffectiveKind(int kind);  // the kind when it is 1-5, else 0
// The text of date layout entry s of a slot's list (kind 3 or 4); empty for
// another kind or layout.
CString LayoutName(int kind, int layout);
// The source's date (the shooting date when it has one, else the file's
// date) in layout 0-5, with "_HHMMSS" when asked.
CString SourceDate(const CBCT_NameSource& source, int withTime, int layout);
// start + index with leading zeros to the figures; wider numbers in full.
CString NumberText(int start, int index, int figures);
// One item of a name for the file at position index of a run. The history
// is the slot's (may be null): kind 2 answers its entry at the selection,
// empty out of range.
CString ItemText(int kind, int selection, int figures, int start, int index, const CBCT_NameSource& source,
                 const CStringArray* history);
// Item 1, separator 1, item 2, separator 2, item 3.
CString Join(const CString& t1, const CString& s1, const CString& t2, const CString& s2, const CString& t3);
// The whole name without extension from a rule's effective kinds, with the
// separators as given (already resolved by the caller when it resolves).
CString BuildStem(const NameConvertionRule& rule, int index, const CBCT_NameSource& source,
                  const CStringArray* histories, const CString& sep1, const CString& sep2);

// "<PHOTO_DATE>" for the six date layout names, "<PHOTO_TIME>" for their
// "_HHMMSS" forms (any case); else the text unchanged.
CString CheckDataString(const CString& text);
// The source's date in the layout a token names, with time when asked;
// empty when there is no source or the text is no token.
CString ConvertDateString(int withTime, const CString& token, const CBCT_NameSource* source);
// A separator as a run writes it: tokens resolved, forbidden characters
// giving the empty text, date layout names giving the source's date (never
// the literal "<PHOTO_DATE>"). sepNo 0 or 1 takes item 1's or 2's number.
CString ResolveSeparator(const CString& separator, int index, int sepNo, const NameConvertionRule& rule,
                         const CBCT_NameSource* source);

// True when the text holds at most one character (one byte, or a lead byte
// and its trail byte).
bool IsOneCharacter(const CString& text);

// The settings file: text 38000 in the user settings folder; empty when the
// folder cannot be found.
CString SettingsFilePath();
// Reads a section: kinds (default 0), separators (default empty) and the
// three histories (stop at a missing or empty key, at most five each).
// FALSE, and everything reset, when the file does not exist.
BOOL LoadSection(const CString& file, const char* section, int kinds[3], CString separators[2],
                 CStringArray histories[3]);
// Writes kinds, separators and every history entry; FALSE when a write failed.
BOOL SaveSection(const CString& file, const char* section, const int kinds[3], const CString separators[2],
                 const CStringArray histories[3]);

}  // namespace CBCT_NameRule

// The names taken in one folder, read from one listing of it; names are
// compared without regard to case. Choosing and reserving a name queries
// the disk only through the exclusive create of the chosen path.
class CBCT_FolderNames {
public:
    // folder: with or without a trailing backslash.
    explicit CBCT_FolderNames(const CString& folder);
    virtual ~CBCT_FolderNames() = default;

    const CString& Folder() const { return m_strFolder; }  // with a trailing backslash
    bool IsTaken(const CString& fileName) const;
    void Add(const CString& fileName);
    void Remove(const CString& fileName);
    // fileName, else "stem_k.ext" (k from 1 to the maximum) not taken; empty
    // when all are taken. A name without a dot gets "stem_k." forms.
    CString PickFree(const CString& fileName, int maxNumber = CBCT_NameRule::kMaxNumberedName) const;
    // Picks a free name and creates it exclusively (CreateNew); a name that
    // appeared since the listing is marked taken and the next one tried.
    // Answers the full path with *file the open handle (the caller closes
    // it), or the empty text with *error the reason (ERROR_FILE_EXISTS when
    // every number is taken).
    CString Reserve(const CString& fileName, HANDLE* file, DWORD* error,
                    int maxNumber = CBCT_NameRule::kMaxNumberedName);
    // Number of listings made (one per object); for tests of the query count.
    int Listings() const { return m_nListings; }

protected:
    // The exclusive create; a seam for tests that add files meanwhile.
    virtual HANDLE CreateNew(const CString& path);

private:
    static std::string Key(const CString& name);
    CString m_strFolder;
    std::set<std::string> m_taken;  // lower-case names
    int m_nListings = 0;
};

#endif
