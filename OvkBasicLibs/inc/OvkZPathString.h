#ifndef OVKZPATHSTRING_H
#define OVKZPATHSTRING_H
// A path held as one library string; answers its file name and extension.
#include "OvkZString.h"

class OvkZPathString {
public:
    OvkZPathString() = default;
    OvkZPathString(const OvkZPathString& other) = default;
    OvkZPathString(const char* path) : m_text(path) { }
    ~OvkZPathString() = default;
    OvkZPathString& operator=(const OvkZPathString& other) = default;

    operator const char*() const { return m_text; }
    const OvkZString& GetString() const { return m_text; }

    // The text after the last '\' or '/' (a trail byte of a double-byte
    // character is never a separator); the whole text without separator.
    OvkZString GetFileName() const;
    // The file name's text from its last '.' on, the dot included; empty
    // when the file name has no dot.
    OvkZString GetExtension() const;

private:
    OvkZString m_text;
};

#endif
