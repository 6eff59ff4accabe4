// A second, deliberately plain implementation of one whole tuning run, used to make and check
// the recorded runs in tests/golden/. It shares no code with the program: one file, the
// population as a table of rows, every formula written out in the order that defines its
// result, nothing made fast. Sine and cosine are MPFR's correctly rounded values (53 bits,
// round to nearest); built with REFERENCE_LIBM it calls the C library's sin and cos instead,
// which is how the reference is checked against runs recorded before the program's own
// correctly rounded functions.
//
// Usage: fuzzytune_reference SEED POP_SIZE MUTATION NEW_POP ITERATION PREFIX
// Writes PREFIX.out (what the program prints on stdout when answered with these settings and
// the folder "."), PREFIX.log (the log file) and PREFIX.trace (the trace file: row 0's last
// trajectory; empty when no generation runs, where the program leaves the file unwritten).

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef REFERENCE_LIBM
#include <mpfr.h>
#endif

namespace {

using Row = std::array<double, 22>;

// ---- sine and cosine ------------------------------------------------------------------------

#ifdef REFERENCE_LIBM
double ref_sin(double x) { return std::sin(x); }
double ref_cos(double x) { return std::cos(x); }
#else
// MPFR with the exponent range of a double, so that subnormalize rounds tiny results the way
// a double holds them.
struct Mpfr {
    mpfr_t t;
    Mpfr() {
        // MPFR keeps its significand in [1/2, 1), so exponent -1073 reaches 2^-1074, the smallest
        // subnormal double, and 1024 reaches the largest finite one.
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_init2(t, 53);
    }
    ~Mpfr() { mpfr_clear(t); }
    // t holds first the argument, exactly at 53 bits, then the result. The ternary value f returns
    // goes into mpfr_subnormalize, which needs the direction of the first rounding to avoid
    // rounding a tiny result twice.
    double apply(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
        mpfr_set_d(t, x, MPFR_RNDN);
        int inexact = f(t, t, MPFR_RNDN);
        inexact = mpfr_subnormalize(t, inexact, MPFR_RNDN);
        return mpfr_get_d(t, MPFR_RNDN);
    }
};
// Built on first use, so the exponent range is set before any value is computed.
Mpfr& mpfr_state() {
    static Mpfr m;
    return m;
}
double ref_sin(double x) { return mpfr_state().apply(mpfr_sin, x); }
double ref_cos(double x) { return mpfr_state().apply(mpfr_cos, x); }
#endif

// ---- output ---------------------------------------------------------------------------------

// "%f", with every not-a-number printed as "nan" whatever its sign bit.
std::string fixed(double v) {
    if (std::isnan(v)) return "nan";
    // The longest finite "%f" text is 317 characters: a sign, 309 digits, the point and six
    // decimals.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// ---- random integers: 32-bit linear congruential generator ----------------------------------

struct Random {
    std::uint32_t x = 0;
    int next() {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 1, x
        // becomes 2745024 and the value returned is 2745024 >> 16 = 41.
        x = x * 214013u + 2531011u;
        return static_cast<int>((x >> 16) & 0x7FFFu);
    }
};

// ---- fuzzy controller -----------------------------------------------------------------------

double clamp_grade(double r) { return (r > 1 || r < 0) ? 0 : r; }
// A grade outside 0..1 becomes 0, not the nearer bound. The operand order matters for
// not-a-number: both comparisons are then false, so a NaN in a is returned and a NaN in b is
// passed over.
double min_grade(double a, double b) { return clamp_grade(a > b ? b : a); }
double max_grade(double a, double b) { return clamp_grade(a > b ? a : b); }

// Grade of x in set k of the input whose seven breakpoints start at slot s.
double grade(const Row& b, int s, double x, int k) {
    // The two outer sets are shoulders: they stay at 1 beyond the first and the last breakpoint,
    // where the triangle formula would give 0.
    if (k == 0 && x <= b[s]) return 1;
    if (k == 4 && x >= b[s + 6]) return 1;
    // With breakpoints -3, -2, ..., 3 and x = 0.5, set 2 has left 1.5 and right 0.5, so its grade
    // is 0.5. Where equal breakpoints make left 0/0, the NaN passes min_grade and max_grade turns
    // it into 0.
    const double left = (x - b[s + k]) / (b[s + k + 1] - b[s + k]);
    const double right = (b[s + k + 2] - x) / (b[s + k + 2] - b[s + k + 1]);
    return max_grade(min_grade(left, right), 0);
}

// Row is the error's set, column the derivative's set, value the output set: both inputs in their
// lowest set select output set 4, both in the middle one select 2.
const int kRule[5][5] = {
    {4, 4, 4, 3, 2}, {4, 4, 3, 2, 1}, {4, 3, 2, 1, 0}, {3, 2, 1, 0, 0}, {2, 1, 0, 0, 0}};

double controller(const Row& b, double e, double de) {
    double table[4][3] = {};
    double ge[5];
    double gd[5];
    for (int k = 0; k < 5; ++k) {
        ge[k] = grade(b, 0, e, k);
        gd[k] = grade(b, 7, de, k);
    }
    int n = 0;
    for (int j = 0; j < 5; ++j) {
        if (ge[j] == 0) continue;
        for (int k = 0; k < 5; ++k) {
            if (gd[k] == 0) continue;
            // With ascending breakpoints an input has at most two neighbouring sets above 0, so at
            // most 2 x 2 = 4 rules fire. If more do, the first four in order of j, then k, count.
            if (n < 4) {
                table[n][0] = min_grade(ge[j], gd[k]);
                table[n][1] = j;
                table[n][2] = k;
                ++n;
            }
        }
    }
    double num = 0;
    double den = 0;
    for (const auto& entry : table) {
        const double w = entry[0];
        if (w == 0) continue;
        const int out = kRule[static_cast<int>(entry[1])][static_cast<int>(entry[2])];
        // Area of a triangle of height 1 cut off at height w: for w = 0.5 it is 0.375 of the base,
        // for w = 1 half of it. out is 0 to 4, so the slots stay within 14 to 20.
        const double area = (w - w * w / 2) * (b[16 + out] - b[14 + out]);
        num = b[15 + out] * area + num;
        den = den + area;
    }
    // When no rule fires this is 0/0. The NaN enters u in the same step, omega in the next and
    // theta and the cost in the one after.
    return num / den;
}

// ---- pendulum -------------------------------------------------------------------------------

double simulate(const Row& b, std::vector<double>* trace) {
    const double h = 0.01;
    double theta = 0;
    double omega = 0;
    double u = -100;
    double e_prev = 0;
    double cost = 0;
    // 200 steps, so a trace holds 200 angles.
    for (int i = 0; i < 2.0 / h; ++i) {
        {
            // omega is held during this update, so the three slopes are equal and theta moves by h
            // * omega, apart from rounding.
            const double k1 = h * omega;
            const double k2 = h * omega;
            const double k3 = h * omega;
            theta = (4 * k2 + k1 + k3) / 6 + theta;
        }
        const double e = 0 - theta;
        const double de = (e - e_prev) / h;
        {
            // Taken at the angle just updated and held for all three stages below; only the
            // angular velocity varies between them.
            const double s = ref_sin(theta);
            const double c = ref_cos(theta);
            auto f = [&](double w) {
                return ((-u - s * (w * w * 0.25)) * c / 1.5 + s * 9.8) * h / ((4 - c * c) / 6);
            };
            const double k1 = f(omega);
            const double k2 = f(k1 / 2 + omega);
            // A third-order Runge-Kutta step: one slope at the start, one at the midpoint, one at
            // the end, weighted 1, 4, 1.
            const double k3 = f(k2 + k2 + omega - k1);
            omega = (4 * k2 + k1 + k3) / 6 + omega;
        }
        // omega has already been advanced with the old u, so this output first acts on the
        // pendulum in the next step.
        const double m = controller(b, e, de);
        {
            // u follows the controller with a lag and settles at 5 * m. From u = 0 with m = 10 the
            // slopes are 50, 25 and 50, and u becomes 200 / 6 = 33.33.
            auto g = [&](double v) { return (500 * m + v * (-100)) * h; };
            const double k1 = g(u);
            const double k2 = g(k1 / 2 + u);
            const double k3 = g(k2 + k2 + u - k1);
            u = (4 * k2 + k1 + k3) / 6 + u;
        }
        e_prev = e;
        cost = std::fabs(e) + cost;
        if (trace) trace->push_back(theta);
    }
    return cost;
}

// ---- the genetic algorithm ------------------------------------------------------------------

const double kLow[3] = {-5, -1, -50};
const double kHigh[3] = {5, 1, 50};

void draw_row(Row& row, Random& rng, bool immigrant) {
    double lo[3] = {kLow[0], kLow[1], kLow[2]};
    for (int k = 0; k < 21; ++k) {
        const int group = k / 7;
        // A draw of 0 gives the lower bound and 32767 the upper. The draw 41 in the first slot
        // gives 41 / 3276.7 - 5 = -4.9875. Each value is the lower bound of the next, so the group
        // ascends; once it reaches the upper bound, the divisor is infinite and the rest stay
        // there.
        double v = rng.next() / (32767.0 / (kHigh[group] - lo[group])) + lo[group];
        // The reduced value also becomes the next lower bound, so these slots need not ascend: 0.5
        // is stored as 0.05, and a following draw of 0 gives 0.05, stored as 0.005.
        if (immigrant && group == 1) v = v / 10.0;
        row[k] = v;
        lo[group] = v;
    }
}

// Sorts each group of seven by bubble passes without moving values between groups. Six passes
// suffice for seven values.
void reorder(Row& row) {
    for (int pass = 0; pass < 7; ++pass) {
        for (int s : {0, 7, 14}) {
            for (int k = s; k < s + 6; ++k) {
                if (row[k] > row[k + 1]) std::swap(row[k], row[k + 1]);
            }
        }
    }
}

// Finite costs first in ascending order, then infinities, then not-a-numbers.
int cost_class(double c) { return std::isnan(c) ? 2 : std::isinf(c) ? 1 : 0; }
// Two infinities, or two not-a-numbers, count as equal. This keeps the strict weak ordering
// std::stable_sort requires, and such rows keep their relative order.
bool ranks_before(double a, double b) {
    const int ca = cost_class(a);
    const int cb = cost_class(b);
    if (ca != cb) return ca < cb;
    return ca == 0 && a < b;
}

struct Files {
    std::string out;
    std::string log;
    std::vector<double> trace;
};

void run(std::uint32_t seed, int pop_size, int mutation, int new_pop, int iteration, Files& files) {
    files.out += " Enter Total Population Size for Genetic Algorithm : ";
    files.out += "\n Enter Population Size for Mutation : ";
    files.out += "\n Enter Population Size for create New Population : ";
    files.out += "\n Enter Iteration for Genetic Algorithm : ";
    files.out += "\nPlease Enter The Address for Output File(e.g: C:/Folder or D:/) :\n - ";

    std::vector<Row> pop(static_cast<std::size_t>(pop_size));
    // At least 1, since main demands a population of 2 or more; the parent draw below takes a
    // remainder by it.
    const int half = pop_size / 2;
    // Offspring fill rows half to L - 1, then come mutants, then immigrants. Size 20 with 4
    // mutants and 4 immigrants gives parents 0-9, offspring 10-11, mutants 12-15, immigrants
    // 16-19. If L is below half, there are no offspring and the later blocks overwrite parent
    // rows.
    const int L = pop_size - new_pop - mutation;
    std::vector<double> wheel(static_cast<std::size_t>(half));
    Random rng;
    rng.x = seed;

    for (int i = 0; i < half; ++i) draw_row(pop[i], rng, false);
    for (int i = 0; i < half; ++i) pop[i][21] = simulate(pop[i], nullptr);
    // Carried from one generation to the next, so the sign keeps alternating over the whole run.
    double delta = -1.0;

    for (int g = 0; g < iteration; ++g) {
        // Selection wheel.
        double m = 0.0;
        for (int i = 0; i < half; ++i) {
            if (std::isfinite(pop[i][21]) && pop[i][21] > m) m = pop[i][21];
        }
        for (int i = 0; i < half; ++i) {
            // A lower cost gets a wider share. Costs 2, 5 and NaN give 3.0001, 0.0001 and 0.0001,
            // so even the worst row can be drawn.
            wheel[i] = std::isfinite(pop[i][21]) ? m - pop[i][21] + 0.0001 : 0.0001;
        }
        double sum = 0.0;
        for (int i = 0; i < half; ++i) sum += wheel[i];
        for (int i = 0; i < half; ++i) wheel[i] /= sum;
        for (int i = 1; i < half; ++i) wheel[i] = wheel[i - 1] + wheel[i];

        auto pick = [&]() {
            const double u = rng.next() / 32768.0;
            for (int i = 0; i < half; ++i) {
                if (wheel[i] > u) return i;
            }
            // Reached when rounding leaves the last running sum at or below u.
            return half - 1;
        };

        // Offspring, pair by pair.
        for (int c = half; c < L; c += 2) {
            const int a = pick();
            const int b = pick();
            const Row pa = pop[a];
            const Row pb = pop[b];
            // A braced list is evaluated left to right, which fixes the order of the draws. A cut
            // of 1 takes two slots from one parent and five from the other, a cut of 5 six and
            // one.
            const int cut[3] = {rng.next() % 5 + 1, rng.next() % 5 + 1, rng.next() % 5 + 1};
            Row c1 = pop[c];
            Row c2{};
            for (int group = 0; group < 3; ++group) {
                const int s = group * 7;
                for (int k = s; k < s + 7; ++k) {
                    const bool from_first = k <= s + cut[group];
                    c1[k] = from_first ? pa[k] : pb[k];
                    c2[k] = from_first ? pb[k] : pa[k];
                }
            }
            reorder(c1);
            reorder(c2);
            pop[c] = c1;
            // False when an odd number of offspring ends the population: size 5 without mutants or
            // immigrants has pairs at 2 and 4, and row 5 does not exist. Otherwise an odd count
            // puts the extra child in row L, which the next block overwrites.
            const bool second = c + 1 < pop_size;
            if (second) pop[c + 1] = c2;
            pop[c][21] = simulate(pop[c], nullptr);
            if (second) pop[c + 1][21] = simulate(pop[c + 1], nullptr);
        }

        // Mutants, row by row.
        for (int p = L; p <= pop_size - new_pop - 1; ++p) {
            // Mutants take their parent by a plain remainder, not through the wheel.
            const int parent = rng.next() % half;
            for (int k = 0; k < 21; ++k) pop[p][k] = pop[parent][k];
            const int g1 = rng.next() % 7;
            pop[p][g1] = pop[parent][g1] + delta;
            const int g2 = rng.next() % 7 + 7;
            pop[p][g2] = delta / 2 + pop[parent][g2];
            const int g3 = rng.next() % 7 + 14;
            pop[p][g3] = 10 * delta + pop[parent][g3];
            delta = -delta;
            // A shift can carry a breakpoint past its neighbours, so the order is restored before
            // scoring.
            reorder(pop[p]);
            pop[p][21] = simulate(pop[p], nullptr);
        }

        // Immigrants: all drawn, then all scored.
        for (int r = pop_size - new_pop; r < pop_size; ++r) draw_row(pop[r], rng, true);
        for (int r = pop_size - new_pop; r < pop_size; ++r) pop[r][21] = simulate(pop[r], nullptr);

        // Ranking.
        std::stable_sort(pop.begin(), pop.end(),
                         [](const Row& x, const Row& y) { return ranks_before(x[21], y[21]); });

        // Report.
        files.log += fixed(pop[0][21]) + "\n";
        files.out += "\n";
        const double stored1 = pop[1][21];
        const double rerun1 = simulate(pop[1], nullptr);
        // Only the last generation's trajectory is left when the run ends.
        files.trace.clear();
        const double rerun0 = simulate(pop[0], &files.trace);
        char line[2048];
        std::snprintf(line, sizeof line,
                      "\n Error = %s   Iteration = %d   Error pop(1) = %s     Error pop(2) = %s  ,  %s",
                      fixed(pop[0][21]).c_str(), g, fixed(rerun0).c_str(), fixed(rerun1).c_str(),
                      fixed(stored1).c_str());
        files.out += line;
        const char* titles[3] = {"\n Error Membership Function :", "\n Derivative of Error Membership Function :",
                                 "\n Output Membership Function :"};
        for (int group = 0; group < 3; ++group) {
            files.out += titles[group];
            files.out += "\n";
            for (int k = 0; k < 7; ++k) {
                if (k > 0) files.out += "  ";
                files.out += fixed(pop[0][group * 7 + k]);
            }
        }
        files.out += "\n\n";
    }
}

bool parse_int(const char* text, long long low, long long high, long long& value) {
    // strtoll reports overflow through errno but does not clear it on success. Empty text fails on
    // end == text, and "12x" on the character left over.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

bool write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a short write; it can also report a
    // failed flush.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    long long v[5];
    const long long low[5] = {0, 2, 0, 0, -2147483648LL};
    const long long high[5] = {4294967295LL, 1000000, 1000000, 1000000, 2147483647LL};
    bool ok = argc == 7;
    for (int i = 0; ok && i < 5; ++i) ok = parse_int(argv[i + 1], low[i], high[i], v[i]);
    // The sum is read only when all five numbers were parsed; it keeps L at 0 or above.
    if (!ok || v[2] + v[3] > v[1]) {
        std::fprintf(stderr, "usage: %s SEED POP_SIZE MUTATION NEW_POP ITERATION PREFIX\n"
                             "(2 <= POP_SIZE, MUTATION + NEW_POP <= POP_SIZE)\n", argv[0]);
        return 2;
    }
    Files files;
    run(static_cast<std::uint32_t>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
        static_cast<int>(v[3]), static_cast<int>(v[4]), files);
    std::string trace;
    for (double theta : files.trace) trace += fixed(theta) + "\n";
    const std::string prefix = argv[6];
    if (!write_file(prefix + ".out", files.out) || !write_file(prefix + ".log", files.log) ||
        !write_file(prefix + ".trace", trace)) {
        std::fprintf(stderr, "%s: cannot write %s.*\n", argv[0], prefix.c_str());
        return 1;
    }
    return 0;
}
