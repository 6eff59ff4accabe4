#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TestRows.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune::testing {

// A checkpoint as bytes, field by field, with a checksum that matches whatever it holds: what
// someone could make by hand. The counts follow the content unless set.
inline std::uint64_t crafted_bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Crafted {
    Settings settings{4, 1, 1, 5};
    std::uint32_t seed = 1;
    std::uint32_t random_state = 2;
    double step = -1;
    std::vector<double> costs{1.5};
    std::string folder = "out";
    std::vector<ParameterSet> rows = std::vector<ParameterSet>(4, even_row());
    std::int64_t generations = -1;  // the header's G, when not costs.size()
    std::int64_t row_count = -1;    // the header's R, when not rows.size()

    std::string bytes() const {
        std::string b("FZTCKPT\0", 8);
        const auto u32 = [&b](std::uint64_t v) {
            for (int i = 0; i < 4; ++i) {
                b += static_cast<char>(v >> (8 * i) & 0xff);
            }
        };
        const auto f64 = [&](double v) {
            u32(crafted_bits(v) & 0xffffffffu);
            u32(crafted_bits(v) >> 32);
        };
        u32(1);
        for (int v : {settings.pop_size, settings.mutation, settings.new_pop, settings.iteration}) {
            u32(static_cast<std::uint32_t>(v));
        }
        u32(seed);
        u32(random_state);
        f64(step);
        u32(generations >= 0 ? static_cast<std::uint64_t>(generations) : costs.size());
        u32(folder.size());
        u32(row_count >= 0 ? static_cast<std::uint64_t>(row_count) : rows.size());
        b += folder;
        for (double c : costs) {
            f64(c);
        }
        // A row of the breakpoints: their 21 numbers and the cost.
        for (const ParameterSet& row : rows) {
            for (int k = 0; k < row_width(kBreakpointCount); ++k) {
                f64(row[static_cast<std::size_t>(k)]);
            }
        }
        u32(crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
        return b;
    }
};

// A checkpoint of a library method's run (version 2), as bytes: the method text and its saved
// state as given, with a checksum that matches; `method_length` and `state_length` stand in
// the header when set, for a header that calls for more than the bytes given.
struct CraftedSearch {
    Settings settings{10, 0, 0, 5};
    std::string folder = "out";
    std::string method = "de";
    std::string state;
    std::int64_t method_length = -1;
    std::int64_t state_length = -1;

    std::string bytes(bool with_checksum = true) const {
        std::string b("FZTCKPT\0", 8);
        const auto u32 = [&b](std::uint64_t v) {
            for (int i = 0; i < 4; ++i) {
                b += static_cast<char>(v >> (8 * i) & 0xff);
            }
        };
        u32(2);
        for (int v : {settings.pop_size, settings.mutation, settings.new_pop, settings.iteration}) {
            u32(static_cast<std::uint32_t>(v));
        }
        u32(1);  // seed
        u32(0);  // random state
        u32(0);  // mutation step, 0.0
        u32(0);
        u32(0);  // generations
        u32(folder.size());
        u32(0);  // rows
        u32(method_length >= 0 ? static_cast<std::uint64_t>(method_length) : method.size());
        u32(state_length >= 0 ? static_cast<std::uint64_t>(state_length) : state.size());
        b += folder + method + state;
        if (with_checksum) {
            u32(crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
        }
        return b;
    }
};

}  // namespace fuzzytune::testing
