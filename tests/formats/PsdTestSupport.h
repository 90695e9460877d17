#ifndef CORVANE_TESTS_FORMATS_PSDTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_PSDTESTSUPPORT_H
// Photoshop documents built byte by byte for the reader's tests: header,
// colour-mode data, resources, layers with raw (or PackBits) channels and
// the merged planes.
#include <stdint.h>

#include <utility>
#include <vector>

namespace psd_test {

inline void Be16(std::vector<uint8_t>& v, unsigned x)
{
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

inline void Be32(std::vector<uint8_t>& v, unsigned x)
{
    Be16(v, x >> 16);
    Be16(v, x & 0xFFFF);
}

// A layer of a built document: bounds and raw channel planes by identifier.
struct Layer {
    int top, left, bottom, right;
    std::vector<std::pair<int, std::vector<uint8_t>>> channels;
    int compression = 0;  // of every channel; 1: the data hold counts and PackBits rows
};

// A document: header, colour-mode data, resources, layers (raw channels)
// and the merged planes (raw).
struct PsdBuilder {
    int channels = 3, rows = 2, columns = 3, depth = 8, mode = 3;
    std::vector<uint8_t> colourMode, resources;
    std::vector<Layer> layers;
    std::vector<std::vector<uint8_t>> merged;  // one plane per channel

    void Resource(int id, const std::vector<uint8_t>& data)
    {
        resources.insert(resources.end(), {'8', 'B', 'I', 'M'});
        Be16(resources, static_cast<unsigned>(id));
        resources.insert(resources.end(), {0, 0});  // empty name, padded
        Be32(resources, static_cast<unsigned>(data.size()));
        resources.insert(resources.end(), data.begin(), data.end());
        if (data.size() & 1)
            resources.push_back(0);
    }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> f = {'8', 'B', 'P', 'S'};
        Be16(f, 1);
        f.insert(f.end(), 6, 0);
        Be16(f, static_cast<unsigned>(channels));
        Be32(f, static_cast<unsigned>(rows));
        Be32(f, static_cast<unsigned>(columns));
        Be16(f, static_cast<unsigned>(depth));
        Be16(f, static_cast<unsigned>(mode));
        Be32(f, static_cast<unsigned>(colourMode.size()));
        f.insert(f.end(), colourMode.begin(), colourMode.end());
        Be32(f, static_cast<unsigned>(resources.size()));
        f.insert(f.end(), resources.begin(), resources.end());
        std::vector<uint8_t> info;
        if (!layers.empty()) {
            Be16(info, static_cast<unsigned>(layers.size()));
            for (const Layer& l : layers) {
                Be32(info, static_cast<unsigned>(l.top));
                Be32(info, static_cast<unsigned>(l.left));
                Be32(info, static_cast<unsigned>(l.bottom));
                Be32(info, static_cast<unsigned>(l.right));
                Be16(info, static_cast<unsigned>(l.channels.size()));
                for (const auto& c : l.channels) {
                    Be16(info, static_cast<unsigned>(c.first));
                    Be32(info, static_cast<unsigned>(c.second.size() + 2));
                }
                info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
                Be32(info, 0);
            }
            for (const Layer& l : layers)
                for (const auto& c : l.channels) {
                    Be16(info, static_cast<unsigned>(l.compression));
                    info.insert(info.end(), c.second.begin(), c.second.end());
                }
            if (info.size() & 1)
                info.push_back(0);
        }
        std::vector<uint8_t> section;
        if (!info.empty()) {
            Be32(section, static_cast<unsigned>(info.size()));
            section.insert(section.end(), info.begin(), info.end());
            Be32(section, 0);  // global mask
        }
        Be32(f, static_cast<unsigned>(section.size()));
        f.insert(f.end(), section.begin(), section.end());
        Be16(f, 0);
        for (const auto& plane : merged)
            f.insert(f.end(), plane.begin(), plane.end());
        while (f.size() < 300)
            f.push_back(0);  // documents shorter than 260 bytes are refused
        return f;
    }
};

}  // namespace psd_test

#endif
