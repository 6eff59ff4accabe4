#pragma once

#include <string>
#include <vector>

#include "fuzzy/ControllerKind.hpp"
#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// A run of a structure's parameters that belong together: named as the controller file keys
// them, drawn from one range, and (where `ascending`) kept in ascending order by every search.
struct ParameterGroup {
    const char* name;
    int first;  // index of the group's first parameter (parameter_slot gives its slot)
    int count;
    bool ascending;
    double draw_minimum;  // a fresh draw's range, and a search's default box
    double draw_maximum;
};

// The most groups a structure has (scaled:force=own).
constexpr int kMaxGroups = 5;


// What a controller structure is, for everything outside its kernels: its parameters with
// their names, groups, order rules and bounds, how a row is put in order, and its output as
// the plain reference every faster form must match bit for bit.
class ControllerStructure {
public:
    virtual ~ControllerStructure() = default;

    // As `--controller` and the controller file name it.
    virtual const char* name() const = 0;
    // One line for --help-controller: the output's formula.
    virtual const char* formula() const = 0;
    // How the kernels compute output().
    virtual ControllerKind kind() const = 0;
    // The tuned numbers, parameters 0 ... parameter_count() - 1, each in its parameter_slot.
    virtual int parameter_count() const = 0;
    // The groups in slot order; together they cover every parameter once.
    virtual const std::vector<ParameterGroup>& groups() const = 0;
    // Whether the built-in GA's operators (group-wise crossover, nudges, reordering) apply.
    virtual bool takes_ga_operators() const = 0;
    // Puts a row's parameters in the order the structure keeps them.
    virtual void put_in_order(ParameterSet& row) const = 0;
    // The controller output for an error and its rate (with an own-output estimate, at an
    // estimate of 0).
    double output(const ParameterSet& row, double error, double rate) const;
    // Whether the output also takes the estimate of the force from the controller's own past
    // outputs (the nominal actuator lag from rest), and the output with it.
    bool uses_estimate() const { return kind().uses_estimate(); }
    double output(const ParameterSet& row, double error, double rate, double estimate) const;

    // "group[i]", the name of parameter `index` ("group" for a group of one).
    std::string parameter_name(int index) const;
    // The group that holds parameter `index`.
    const ParameterGroup& group_of(int index) const;
};

}  // namespace fuzzytune
