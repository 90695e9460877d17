#ifndef OVKZPIXEL_H
#define OVKZPIXEL_H
// The 4-byte pixel of the imaging library: blue, green, red, alpha (alpha 0
// is transparent, 255 opaque), and the 24-bit colour.

struct OvkZPixel32 {
    unsigned char b[4];  // 0 blue, 1 green, 2 red, 3 alpha

    unsigned char Blue() const { return b[0]; }
    unsigned char Green() const { return b[1]; }
    unsigned char Red() const { return b[2]; }
    unsigned char Alpha() const { return b[3]; }

    static OvkZPixel32 Make(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha = 0)
    {
        OvkZPixel32 p = {{blue, green, red, alpha}};
        return p;
    }
    bool operator==(const OvkZPixel32& o) const
    {
        return b[0] == o.b[0] && b[1] == o.b[1] && b[2] == o.b[2] && b[3] == o.b[3];
    }
    bool operator!=(const OvkZPixel32& o) const { return !(*this == o); }
};

static_assert(sizeof(OvkZPixel32) == 4, "a pixel is four bytes");

// A 24-bit colour in the same order: blue, green, red.
struct OvkZPixel24 {
    unsigned char b[3];  // 0 blue, 1 green, 2 red

    unsigned char Blue() const { return b[0]; }
    unsigned char Green() const { return b[1]; }
    unsigned char Red() const { return b[2]; }

    static OvkZPixel24 Make(unsigned char red, unsigned char green, unsigned char blue)
    {
        OvkZPixel24 p = {{blue, green, red}};
        return p;
    }
};

static_assert(sizeof(OvkZPixel24) == 3, "a colour is three bytes");

#endif
