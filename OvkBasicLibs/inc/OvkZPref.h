#ifndef OVKZPREF_H
#define OVKZPREF_H
// Preference files: small text files of named sections holding key and value
// pairs ("[SECTION]" lines, then "key=value" lines). The per-folder group and
// folder-marker files of the library are kept in this form.
//
// OvkZPrefItem, OvkZPrefSection and OvkZPrefData hold one file's contents in
// memory, once per process and path; OvkZPrefIO is the accessor through which
// callers read and edit a file. Reading needs a bound accessor; changing
// needs the edit hold (BeginEdit .. EndEdit), which keeps the file open
// exclusively, and ending the edit writes the whole file anew.

#include "OvkZList.h"
#include "OvkZObject.h"
#include "OvkZStorage.h"
#include "OvkZString.h"

// Results of the accessor's operations.
enum OvkZPrefResult : int {
    kOvkPrefOk = 0,
    kOvkPrefUnbound = 1,      // no file bound
    kOvkPrefOpenFailed = 2,   // the file can be neither opened nor created
    kOvkPrefNotEditing = 3,   // no edit hold, or it cannot be had
    kOvkPrefSaveFailed = 4,   // writing the file failed; the file on disk is unchanged
    kOvkPrefHeldByOther = 5,  // another accessor holds the file
    kOvkPrefReadOnly = 6,     // the accessor is read-only
    kOvkPrefBadText = 7,      // a key, section name or value the file cannot hold
    kOvkPrefNoMemory = 8,
};

// A sorted array of pointers beside an owning list, for lookups by halving.
// Holds no ownership.
class OvkZPrefIndex {
public:
    OvkZPrefIndex() { }
    ~OvkZPrefIndex();
    OvkZPrefIndex(const OvkZPrefIndex&) = delete;
    OvkZPrefIndex& operator=(const OvkZPrefIndex&) = delete;

    int GetCount() const { return m_count; }
    void* Get(int i) const { return m_items[i]; }
    bool Insert(int position, void* p);  // false when memory runs out
    void Remove(int position);
    void Clear() { m_count = 0; }

private:
    void** m_items = nullptr;  // owned array, not the elements
    int m_count = 0;
    int m_capacity = 0;
};

// One key and value pair. Items read from a file point into the contents'
// text buffer; items made or changed through an accessor keep their text in
// the strings.
class OvkZPrefItem : public OvkZListElement {
public:
    // Leading spaces and tabs of the key are skipped. With inBuffer the two
    // texts are borrowed from the contents' buffer, else they are copied.
    OvkZPrefItem(const char* key, const char* value, bool inBuffer);

    const char* GetKey() const { return m_keyText != nullptr ? m_keyText : static_cast<const char*>(m_key); }
    const char* GetValue() const { return m_valueText != nullptr ? m_valueText : static_cast<const char*>(m_value); }
    void SetValue(const char* value);  // copies

private:
    const char* m_keyText = nullptr;    // not owned: inside the text buffer
    const char* m_valueText = nullptr;  // not owned: inside the text buffer
    OvkZString m_key;
    OvkZString m_value;
};

// One section: its items ordered by key (ignoring case); items of equal keys
// keep file order. The name is upper case. Owns its items.
class OvkZPrefSection : public OvkZListElement, public OvkZList {
public:
    explicit OvkZPrefSection(const char* name);
    ~OvkZPrefSection() override;

    const char* GetName() const { return m_name; }
    int GetItemCount() const { return m_index.GetCount(); }
    OvkZPrefItem* GetItem(int i) const { return static_cast<OvkZPrefItem*>(m_index.Get(i)); }

    // Index of the first item of that key, or -1.
    int FindItem(const char* key) const;
    // Inserts after any items of an equal key; false (item deleted) when
    // memory runs out.
    bool InsertItem(OvkZPrefItem* item);
    void DeleteItem(int i);

private:
    OvkZPrefIndex m_index;
    OvkZString m_name;
};

// The contents of one file, shared by every accessor bound to its path.
// Owns its sections, its text buffer and its file object.
class OvkZPrefData : public OvkZListElement, public OvkZList {
public:
    explicit OvkZPrefData(const char* path);
    ~OvkZPrefData() override;

    // The contents of a path (compared ignoring case) with one more
    // reference; loaded from disk when new. Null when memory runs out.
    static OvkZPrefData* Acquire(const char* path);
    // Drops one reference; the last one removes and deletes the contents
    // (never writing them back).
    static void Release(OvkZPrefData* data);

    // Takes the edit hold: opens the file (mode 1 read-only, else 2,
    // exclusive) and reloads from it. False when someone holds it, the file
    // does not open or cannot be read.
    bool BeginHold(bool readOnly);
    void EndHold();
    // kOvkPrefHeldByOther when held and the caller is not the holder.
    int Reload(bool callerIsHolder);

    // The value, or the default (null: the empty string) when missing.
    OvkZString GetValue(const char* section, const char* key, const char* defaultValue);
    // Whether the key exists; its value in *value.
    bool FindValue(const char* section, const char* key, OvkZString* value);
    // kOvkPrefOk, kOvkPrefBadText for text the file could not hold, or
    // kOvkPrefNoMemory.
    int SetValue(const char* section, const char* key, const char* value);
    // Writes the file anew when changed: kOvkPrefOk or kOvkPrefSaveFailed.
    int Save();

    int GetSectionCount();
    // The name of a section (valid until the contents change), or null.
    const char* GetSectionName(int i);

    const char* GetPath() const { return m_path; }
    bool IsChanged() const { return m_changed; }

    // Fills the contents from an open file (the whole file from its start).
    // On failure the contents are empty and unreadable; an unreadable
    // contents is never saved over its file.
    bool Load(OvkZFile4html& file);
    // Parses a text buffer (taken over; length bytes plus a terminating NUL)
    // into sections and items.
    void Parse(char* text, int length);

private:
    // The rest run under the contents' lock held by the caller.
    void Clear();
    int FindSection(const char* name);
    OvkZPrefSection* GetSection(int i) const { return static_cast<OvkZPrefSection*>(m_index.Get(i)); }
    OvkZPrefSection* FindOrAddSection(const char* name);
    void DeleteSection(int i);
    bool WriteTo(void* handle) const;
    int SaveLocked();

    OvkZPrefIndex m_index;
    OvkZString m_path;
    char* m_text = nullptr;  // owned: the file's bytes plus a NUL, cut in place
    bool m_changed = false;
    bool m_held = false;
    bool m_unreadable = false;
    OvkZFile4html m_file;
    char m_lock = 0;  // guards held, references and the contents
    int m_references = 0;
    int m_lastSectionIndex = -1;
    OvkZPrefSection* m_lastSection = nullptr;  // not owned: a section of this list
};

// The accessor. Every operation runs under the accessor's own lock.
class OvkZPrefIO {
public:
    explicit OvkZPrefIO(const OvkZString* path = nullptr, bool readOnly = false);
    OvkZPrefIO(const char* path, bool readOnly);
    virtual ~OvkZPrefIO();
    OvkZPrefIO(const OvkZPrefIO&) = delete;
    OvkZPrefIO& operator=(const OvkZPrefIO&) = delete;

    // Binds to a file (after letting go of any other): kOvkPrefOk, or
    // kOvkPrefOpenFailed when the file can be neither opened nor created.
    int Open(const char* path, bool readOnly);
    int Open(const OvkZString& path, bool readOnly) { return Open(static_cast<const char*>(path), readOnly); }
    // Ends a listing and an edit (saving a writable one) and unbinds; answers
    // the outcome of that save.
    int Close();

    int Refresh();
    int BeginEdit();
    int EndEdit();
    bool IsEditing();

    int GetInt(const char* section, const char* key, int defaultValue);
    OvkZString GetString(const char* section, const char* key, const char* defaultValue);
    int SetString(const char* section, const char* key, const char* value);
    int SetInt(const char* section, const char* key, int value);

    // Section names from the last to the first; the end of the list ends the
    // edit hold (saving a writable accessor).
    bool BeginSectionList();
    const char* NextSection();

    bool IsBound() const { return m_data != nullptr; }
    bool IsReadOnly() const { return m_readOnly; }

private:
    int CloseLocked();
    int EndEditLocked();
    int SetLocked(const char* section, const char* key, const char* value);

    OvkZSemaphore m_lock;
    bool m_editing = false;
    OvkZPrefData* m_data = nullptr;  // shared, counted by Acquire/Release
    int m_listCursor = -1;
    bool m_readOnly = false;
};

#endif
