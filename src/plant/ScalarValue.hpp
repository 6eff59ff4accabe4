#pragma once

// The one-lane value type of the step templates (LaneKernelBody.hpp, the controllers' lane
// forms). Every value type V provides the same vocabulary, each operation the one a double
// performs, so that all of them give every lane the same bits:
//   V::width            lanes a value;  V(x): x in every lane
//   V::load(p), store(p, v)             aligned to V::width doubles
//   + - * / and unary -                 one IEEE operation each, never fused
//   abs(v)                              the sign bit cleared
//   min(a, b), max(a, b)                a < b ? a : b, a > b ? a : b (b on a NaN or a tie)
//   a < b, <=, >, >=                    ordered comparisons, giving a V::Mask
//   unordered(a, b), ordered(a, b)
//   unordered_or_greater(a, b)          !(a <= b)
//   select(m, a, b)                     m ? a : b, lane by lane
//   zero_where(m, v)                    m ? +0 : v
//   masks: & |, and_not(m, n) = !m & n, bits(m): lane i in bit i
//   V::Int: 64-bit integers, load, store, + -, ==, >, >=, from_mask(m): -1 or 0
// Plain data and hidden friends: no translation unit of another variant ever uses them.

#include <cstdint>

namespace fuzzytune {

struct ScalarMask {
    bool on;

    friend ScalarMask operator&(ScalarMask a, ScalarMask b) { return {static_cast<bool>(a.on & b.on)}; }
    friend ScalarMask operator|(ScalarMask a, ScalarMask b) { return {static_cast<bool>(a.on | b.on)}; }
    friend ScalarMask and_not(ScalarMask a, ScalarMask b) { return {static_cast<bool>(!a.on & b.on)}; }
    friend unsigned bits(ScalarMask m) { return m.on ? 1u : 0u; }
};

struct ScalarInt {
    std::int64_t v;

    ScalarInt() = default;
    explicit constexpr ScalarInt(std::int64_t x) : v(x) {}
    static ScalarInt load(const std::int64_t* p) { return ScalarInt(*p); }
    static ScalarInt from_mask(ScalarMask m) { return ScalarInt(m.on ? -1 : 0); }
    friend void store(std::int64_t* p, ScalarInt x) { *p = x.v; }
    friend ScalarInt operator+(ScalarInt a, ScalarInt b) { return ScalarInt(a.v + b.v); }
    friend ScalarInt operator-(ScalarInt a, ScalarInt b) { return ScalarInt(a.v - b.v); }
    friend ScalarMask operator==(ScalarInt a, ScalarInt b) { return {a.v == b.v}; }
    friend ScalarMask operator>(ScalarInt a, ScalarInt b) { return {a.v > b.v}; }
    friend ScalarMask operator>=(ScalarInt a, ScalarInt b) { return {a.v >= b.v}; }
};

struct Scalar {
    static constexpr int width = 1;
    using Mask = ScalarMask;
    using Int = ScalarInt;

    double v;

    Scalar() = default;
    explicit constexpr Scalar(double x) : v(x) {}
    static Scalar load(const double* p) { return Scalar(*p); }
    friend void store(double* p, Scalar x) { *p = x.v; }

    friend Scalar operator+(Scalar a, Scalar b) { return Scalar(a.v + b.v); }
    friend Scalar operator-(Scalar a, Scalar b) { return Scalar(a.v - b.v); }
    friend Scalar operator*(Scalar a, Scalar b) { return Scalar(a.v * b.v); }
    friend Scalar operator/(Scalar a, Scalar b) { return Scalar(a.v / b.v); }
    friend Scalar operator-(Scalar a) { return Scalar(-a.v); }
    friend Scalar abs(Scalar a) { return Scalar(__builtin_fabs(a.v)); }
    friend Scalar min(Scalar a, Scalar b) { return Scalar(a.v < b.v ? a.v : b.v); }
    friend Scalar max(Scalar a, Scalar b) { return Scalar(a.v > b.v ? a.v : b.v); }

    friend Mask operator<(Scalar a, Scalar b) { return {a.v < b.v}; }
    friend Mask operator<=(Scalar a, Scalar b) { return {a.v <= b.v}; }
    friend Mask operator>(Scalar a, Scalar b) { return {a.v > b.v}; }
    friend Mask operator>=(Scalar a, Scalar b) { return {a.v >= b.v}; }
    friend Mask unordered(Scalar a, Scalar b) { return {static_cast<bool>((a.v != a.v) | (b.v != b.v))}; }
    friend Mask ordered(Scalar a, Scalar b) { return {static_cast<bool>((a.v == a.v) & (b.v == b.v))}; }
    friend Mask unordered_or_greater(Scalar a, Scalar b) { return {!(a.v <= b.v)}; }
    friend Scalar select(Mask m, Scalar a, Scalar b) { return Scalar(m.on ? a.v : b.v); }
    friend Scalar zero_where(Mask m, Scalar v) { return Scalar(m.on ? 0.0 : v.v); }
};

}  // namespace fuzzytune
