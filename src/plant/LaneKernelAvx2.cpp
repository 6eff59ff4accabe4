// The lane kernels' phases four lanes a register, for the `avx2` kernel. Compiled with -mavx2
// alone, so that no fused multiply-add can appear, and called only on processors with AVX2.
// It includes plain data, constants and templates only, and instantiates them for Avx2x4
// alone: no function of this unit can stand in for one of another unit (the linker keeps one
// copy of an inline function, which could then be this unit's AVX2 code).

#include "plant/Avx2Value.hpp"

#include "plant/LaneKernelBody.hpp"
#include "plant/LaneKernelController.hpp"

namespace fuzzytune {

template struct LaneKernel<Avx2x4, 4>;
template struct ControllerInstances<Avx2Kernel, KernelLaneForms>;

}  // namespace fuzzytune
