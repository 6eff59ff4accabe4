#pragma once

// The controller phase of LaneKernel<V, Width> and the instances of it for the lane forms, for
// the kernel variants' translation units only (each includes its value type first).

#include "plant/LaneKernel.hpp"

namespace fuzzytune {

template <class V, int Width>
template <class Form>
unsigned LaneKernel<V, Width>::controller_outputs(const typename Form::template Columns<kMaxLanes>& columns,
                                                  const double* e, const double* de, double* m, int count) {
    unsigned rest = 0;
    for (int l = 0; l < count; l += Width) {
        typename V::Mask answered;
        store(m + l, Form::output(columns, l, V::load(e + l), V::load(de + l), answered));
        rest |= (~bits(answered) & ((1u << Width) - 1)) << l;
    }
    return rest & ((1u << count) - 1);
}

// Instantiating this class for a variant and a list of lane forms instantiates the variant's
// controller phase for each form: taking the phases' addresses makes the unit define them.
template <class Kernel, class Forms>
struct ControllerInstances;
template <class Kernel, class... Forms>
struct ControllerInstances<Kernel, LaneForms<Forms...>> {
    using Any = void (*)();
    static void addresses(Any* out) {
        ((*out++ = reinterpret_cast<Any>(&Kernel::template controller_outputs<Forms>)), ...);
    }
};

}  // namespace fuzzytune
