#pragma once

#include <map>
#include <string>

namespace fuzzytune {

// The values a library method's parameters can take: what the library's constructors check,
// and what they leave unchecked though the method's code needs it (an index past a list, a
// schedule without end, work or memory growing with a parameter beyond any use). Checked
// before any method is built, so that the library never sees a value outside them.

// Every parameter of one choice by name, as typed, the defaults filled in; the kinds are
// already checked (a whole number is digits, a real is finite).
using MethodValues = std::map<std::string, std::string>;

// What is wrong with the values whatever the population ("key=value: ..."), or "".
std::string method_values_fault(const std::string& method, const MethodValues& values);

// What is wrong with the values for a population of `pop_size`, or "".
std::string method_population_fault(const std::string& method, const MethodValues& values, long long pop_size);

// The values `parameter` of `method` takes, as --help-method shows them; empty when any value
// of its kind will do.
std::string method_range_text(const std::string& method, const std::string& parameter);

}  // namespace fuzzytune
