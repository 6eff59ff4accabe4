#pragma once

#include <cstdio>
#include <vector>

#include "base/KernelChoice.hpp"

namespace fuzzytune::testing {

// The kernel variants this processor runs, from the one list of every variant; each one it
// cannot run is reported as skipped, once a process.
inline std::vector<Kernel> available_kernels() {
    static const bool reported = [] {
        for (Kernel k : kAllKernels) {
            if (!kernel_available(k)) std::printf("[  SKIPPED ] kernel %s: not available here\n", kernel_name(k));
        }
        return true;
    }();
    (void)reported;
    std::vector<Kernel> kernels;
    for (Kernel k : kAllKernels) {
        if (kernel_available(k)) kernels.push_back(k);
    }
    return kernels;
}

// The fastest of them: the default choice.
inline Kernel fastest_kernel() { return available_kernels().back(); }

}  // namespace fuzzytune::testing
