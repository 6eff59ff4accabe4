#pragma once

#include <exception>
#include <string>

namespace fuzzytune {

// The reason an exception from the optimiser library gives, without the function and source
// line its messages put before it.
std::string library_reason(const std::exception& error);

}  // namespace fuzzytune
