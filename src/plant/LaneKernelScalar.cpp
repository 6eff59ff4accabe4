// The lane kernels' phases one lane at a time, for the `scalar` and `sse2` kernels: plain
// double operations in loops that the compiler vectorises for the baseline instruction set.
// The lane and pair simulations compile the plant's phases inline; this unit holds their
// instances and the controller phase for the lane forms (which the one-lane kernel leaves to
// the prepared controllers; the tests run it).

#include "plant/ScalarValue.hpp"

#include "plant/LaneKernelBody.hpp"
#include "plant/LaneKernelController.hpp"

namespace fuzzytune {

template struct LaneKernel<Scalar, 1>;
template struct ControllerInstances<ScalarKernel, KernelLaneForms>;

}  // namespace fuzzytune
