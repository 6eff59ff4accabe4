#pragma once

#include <array>

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/LaneKernel.hpp"

namespace fuzzytune {

// The controllers of L lanes for kernel variant Kernel. Prepared is the controller: built from
// a row, output(e, de[, estimate]) the reference, regular() whether its LaneForm computes its
// base. Each lane's output is computed in the reference's steps (ControllerKind): the input
// gains, the base, the output gain, the estimate's term, each step for all lanes at once. A
// vector variant runs the lane form over its registers for a fuzzy base and the prepared form
// for the lanes the lane form leaves, a one-lane variant the prepared form for every lane; so
// each lane's output is the prepared form's, bit for bit.
template <class Prepared, class Kernel, int L>
class LaneControllers {
public:
    // Every lane's controller is of structure kind `kind`.
    explicit LaneControllers(const ControllerKind& kind)
        : kind_(kind), lane_form_(kind.base == nullptr), scaled_(kind.gains >= 0), estimates_(kind.uses_estimate()) {}

    // Lane `lane` takes row's controller.
    void load(int lane, const ParameterSet& row) {
        prepared_[lane].assign(row, kind_);
        estimate_[lane] = 0;  // the actuator's model starts from rest
        kf_[lane] = prepared_[lane].estimate_gain();
        if constexpr (kVector) {
            if (lane_form_) {
                Form::set(columns_, lane, row);
            }
            set_irregular(lane, !prepared_[lane].regular());
        }
    }

    // Lane `to` takes lane `from`'s controller.
    void move(int from, int to) {
        prepared_[to] = prepared_[from];
        estimate_[to] = estimate_[from];
        kf_[to] = kf_[from];
        if constexpr (kVector) {
            Form::move(columns_, from, to);
            set_irregular(to, (irregular_ >> from & 1u) != 0);
        }
    }

    // m[l] = output(e[l], de[l]) for the first `count` lanes (arrays of kMaxLanes, aligned);
    // a structure with the own-output estimate takes each lane's and moves it on by the
    // nominal actuator lag.
    void outputs(const double* e, const double* de, double* m, int count) {
        // count <= L always; said so, for the compiler's bounds analysis.
        const int n = count < L ? count : L;
        if (scaled_) {
            for (int l = 0; l < n; ++l) {
                scaled_e_[l] = prepared_[l].error_gain() * e[l];
                scaled_de_[l] = prepared_[l].rate_gain() * de[l];
            }
            e = scaled_e_.data();
            de = scaled_de_.data();
        }
        if (!lane_form_) {
            // A base function of the row, the same for every lane.
            for (int l = 0; l < n; ++l) {
                m[l] = kind_.base(prepared_[l].row(), e[l], de[l]);
            }
        } else if constexpr (kVector) {
            const unsigned live = (1u << count) - 1;
            unsigned rest = Kernel::template controller_outputs<Form>(columns_, e, de, m, count);
            for (rest = (rest | irregular_) & live; rest != 0; rest &= rest - 1) {
                const int l = __builtin_ctz(rest);
                m[l] = prepared_[l].base(e[l], de[l]);
            }
        } else {
            for (int l = 0; l < n; ++l) {
                m[l] = prepared_[l].base(e[l], de[l]);
            }
        }
        if (scaled_) {
            for (int l = 0; l < n; ++l) {
                m[l] = prepared_[l].output_gain() * m[l];
            }
        }
        if (estimates_) {
            Kernel::estimate_terms(kf_.data(), estimate_.data(), m, n);
        }
    }

private:
    using Form = typename Prepared::LaneForm;
    static constexpr bool kVector = Kernel::width > 1;
    static_assert(L <= kMaxLanes && L % Kernel::width == 0, "lane count");

    void set_irregular(int lane, bool irregular) {
        const unsigned bit = 1u << lane;
        irregular_ = irregular ? irregular_ | bit : irregular_ & ~bit;
    }

    ControllerKind kind_;
    bool lane_form_;  // the lane form computes this kind's base
    bool scaled_;     // the kind has gains around its base
    bool estimates_;  // the kind takes the own-output estimate
    std::array<Prepared, L> prepared_;
    // Each lane's estimate and its gain kf: read a register at a time.
    alignas(64) std::array<double, kMaxLanes> estimate_{};
    alignas(64) std::array<double, kMaxLanes> kf_{};
    // The gained inputs, where the kind has gains: read a register at a time by the lane form.
    alignas(64) std::array<double, kMaxLanes> scaled_e_{};
    alignas(64) std::array<double, kMaxLanes> scaled_de_{};
    // Zeroed, so that the lanes the lane form computes beyond the active ones hold numbers.
    typename Form::template Columns<kMaxLanes> columns_{};
    unsigned irregular_ = 0;  // lanes whose controller is not regular
};

}  // namespace fuzzytune
