/*
 * Turns an objective into a flat run of bytes and back, for sending between processes.
 * objective_bytes and objective_from_bytes walk the same fields in the same order and share
 * each_field for the scenarios. The bytes carry no names or types, so a change on one side must be
 * matched on the other. Numbers are copied in the machine's own representation.
 */
#include "io/cluster/ObjectiveBytes.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fuzzytune {

namespace {
class Writer {
public:
    explicit Writer(std::vector<char>& out) : out_(out) {}
    template <typename T>
    void put(const T& value) {
        const std::size_t at = out_.size();
        out_.resize(at + sizeof(T));
        std::memcpy(out_.data() + at, &value, sizeof(T));
    }
    // Overload resolution prefers this to the template for strings, whose own object bytes would
    // hold pointers that mean nothing in another process. The length goes first: "ab" takes 8 + 2
    // = 10 bytes.
    void put(const std::string& text) {
        put(static_cast<std::uint64_t>(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
    }

private:
    std::vector<char>& out_;
};

class Reader {
public:
    explicit Reader(const std::vector<char>& in) : in_(in) {}
    template <typename T>
    void get(T& value) {
        need(sizeof(T));
        std::memcpy(&value, in_.data() + at_, sizeof(T));
        at_ += sizeof(T);
    }
    void get(std::string& text) {
        std::uint64_t size = 0;
        get(size);
        need(size);
        text.assign(in_.data() + at_, static_cast<std::size_t>(size));
        at_ += static_cast<std::size_t>(size);
    }

private:
    void need(std::size_t size) const {
        // at_ never passes the end, so this subtraction cannot wrap, whereas at_ + size could for
        // a huge length.
        if (in_.size() - at_ < size) {
            throw std::runtime_error("objective message cut short");
        }
    }
    const std::vector<char>& in_;
    std::size_t at_ = 0;
};

// Every field of a scenario, in one order for both directions.
template <typename Io, typename S>
void each_field(Io& io, S& s) {
    // A field missing from this list would arrive with its default value.
    io(s.name);
    io(s.start_angle);
    io(s.start_rate);
    io(s.start_force);
    io(s.duration);
    io(s.total_mass);
    io(s.centripetal_factor);
    io(s.gravity);
    io(s.actuator_gain);
    io(s.actuator_damping);
    io(s.sensor_noise);
    io(s.noise_seed);
}
}  // namespace

std::vector<char> objective_bytes(const ScenarioObjective& objective) {
    std::vector<char> out;
    Writer w(out);
    auto put = [&w](const auto& value) { w.put(value); };
    w.put(static_cast<std::uint64_t>(objective.scenarios.size()));
    for (const Scenario& s : objective.scenarios) {
        each_field(put, s);
        // Flag and number are both written even without a limit, as 0 and 0.0, so the layout does
        // not depend on the flag and the reader can take both unconditionally.
        w.put(static_cast<std::uint8_t>(s.force_limit.has_value()));
        w.put(s.force_limit.value_or(0.0));
    }
    w.put(objective.weights.effort);
    w.put(objective.weights.settle);
    w.put(objective.weights.band);
    w.put(static_cast<std::int32_t>(objective.aggregate.kind));
    w.put(objective.aggregate.alpha);
    return out;
}

ScenarioObjective objective_from_bytes(const std::vector<char>& bytes) {
    ScenarioObjective objective;
    Reader r(bytes);
    auto get = [&r](auto& value) { r.get(value); };
    std::uint64_t count = 0;
    r.get(count);
    objective.scenarios.resize(static_cast<std::size_t>(count));
    for (Scenario& s : objective.scenarios) {
        each_field(get, s);
        std::uint8_t limited = 0;
        double limit = 0;
        r.get(limited);
        r.get(limit);
        if (limited != 0) {
            s.force_limit = limit;
        }
    }
    r.get(objective.weights.effort);
    r.get(objective.weights.settle);
    r.get(objective.weights.band);
    std::int32_t kind = 0;
    r.get(kind);
    objective.aggregate.kind = static_cast<AggregateKind>(kind);
    r.get(objective.aggregate.alpha);
    return objective;
}

}  // namespace fuzzytune
