// The lane kernels' phases eight lanes a register, for the `avx512` kernel. Compiled with
// -mavx512f -mavx512dq -mavx512vl and no FMA contraction (-ffp-contract=off, as everywhere), and
// called only on processors with those. Under the same rules as LaneKernelAvx2.cpp: plain
// data, constants and templates only, instantiated for Avx512x8 alone.

#include "plant/Avx512Value.hpp"

#include "plant/LaneKernelBody.hpp"
#include "plant/LaneKernelController.hpp"

namespace fuzzytune {

template struct LaneKernel<Avx512x8, 8>;
template struct ControllerInstances<Avx512Kernel, KernelLaneForms>;

}  // namespace fuzzytune
