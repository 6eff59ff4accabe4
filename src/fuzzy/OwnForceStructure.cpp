/*
 * Extends a plain structure by one last parameter, copying its groups and texts at construction
 * but asking it for its kind on each call.
 */
#include "fuzzy/OwnForceStructure.hpp"

namespace fuzzytune {

OwnForceStructure::OwnForceStructure(const ControllerStructure& plain)
    : plain_(&plain),
      name_(std::string(plain.name()) + ":force=own"),
      formula_(std::string(plain.formula()) +
               " - kf * estimate, the estimate the own outputs through the nominal actuator lag from rest"),
      groups_(plain.groups()) {
    ParameterGroup kf = kOwnForceGroup;
    // A parameter index, whereas kind() needs the slot: after 21 breakpoints kf is parameter 21 in
    // slot 22, since slot 21 holds the cost.
    kf.first = plain.parameter_count();
    groups_.push_back(kf);
}

ControllerKind OwnForceStructure::kind() const {
    ControllerKind kind = plain_->kind();
    kind.estimate = parameter_slot(plain_->parameter_count());
    return kind;
}

}  // namespace fuzzytune
