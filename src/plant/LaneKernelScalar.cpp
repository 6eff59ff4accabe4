// The lane kernels' phases one lane at a time, for the `scalar` and `sse2` kernels: plain
// double operations in loops that the compiler vectorises for the baseline instruction set.

#include "plant/ScalarValue.hpp"

#include "plant/LaneKernelBody.hpp"

namespace fuzzytune {

template struct LaneKernel<Scalar, 1>;
template struct ControllerInstances<ScalarKernel, KernelLaneForms>;

}  // namespace fuzzytune
