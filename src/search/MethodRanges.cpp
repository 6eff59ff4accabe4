/*
 * Checks the parameter values chosen for a library method and answers with the refusal as text,
 * empty when nothing is wrong. A single table of rules serves both the check of separate values
 * and the range text shown to the user. Limits that tie one parameter to another are tested after
 * the table's, in method_values_fault. Limits that depend on the population are tested in
 * method_population_fault, which leans on the table for several lower bounds, so both checks are
 * needed before a method is built.
 */
#include "search/MethodRanges.hpp"

#include <cstdlib>
#include <limits>
#include <vector>

namespace fuzzytune {

namespace {
// Used as an open upper end, so that an infinite value, which strtod can read from text, is
// refused too.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The values one parameter takes whatever the population; for a list, each of its values.
struct Interval {
    double lo;
    double hi;
    // An open end excludes the bound itself: {0, 1, true} takes 1 but not 0.
    bool lo_open = false;
    bool hi_open = false;
    bool minus_one = false;  // -1 also, for "work it out from the problem"

    // A NaN fails the comparisons and is refused. With {0, 1, true, false, true} the values -1,
    // 0.2 and 1 pass, while 0 and -0.5 do not.
    bool contains(double v) const {
        return (minus_one && v == -1) || ((lo_open ? v > lo : v >= lo) && (hi_open ? v < hi : v <= hi));
    }
};

// One parameter of one method. The strings are held as bare pointers, so they must outlive the
// table, as string literals do.
struct Rule {
    const char* method;
    const char* parameter;
    Interval range;
    // Written by hand beside the range and not derived from it, so a change to one needs the same
    // change to the other.
    const char* text;  // as the help shows it and a refusal says it
    // A list that is not empty is what makes rule_fault compare words instead of numbers.
    std::vector<const char*> words = {};  // for a word: the ones taken, `range` unused
};

// Also used outside the table, for param_m of sga.
constexpr Interval kUnit{0, 1};
constexpr Interval kAboveZero{0, kNoLimit, true, true};
constexpr Interval kAtLeastOne{1, kNoLimit, false, true};
constexpr Interval kNotNegative{0, kNoLimit, false, true};

// From the library's constructors (their documented and thrown ranges) and from what its
// evolve code indexes, loops over or allocates by the value; the ranges that depend on the
// population are in method_population_fault.
std::vector<Rule> make_rules() {
    std::vector<Rule> rules;
    for (const char* swarm : {"pso", "pso_gen"}) {
        rules.push_back({swarm, "omega", kUnit, "0 ... 1"});
        rules.push_back({swarm, "eta1", {0, 4}, "0 ... 4"});
        rules.push_back({swarm, "eta2", {0, 4}, "0 ... 4"});
        rules.push_back({swarm, "max_vel", {0, 1, true}, "above 0, at most 1"});
        rules.push_back({swarm, "variant", {1, 6}, "1 ... 6"});
        rules.push_back({swarm, "neighb_type", {1, 4}, "1 ... 4: gbest, lbest, von Neumann, adaptive random"});
        // Only the lower end can be held here. The upper one depends on neighb_type and the
        // population, and method_population_fault applies it.
        rules.push_back({swarm, "neighb_param", kAtLeastOne,
                         "1 or more; with neighb_type=2 2 ... 2 x the population + 1, with 4 at most the "
                         "population"});
    }
    rules.push_back({"sga", "cr", kUnit, "0 ... 1"});
    rules.push_back({"sga", "eta_c", {1, 100}, "1 ... 100"});
    rules.push_back({"sga", "m", kUnit, "0 ... 1"});
    // The range spans what the mutations take between them; method_values_fault narrows it by the
    // chosen one. So 0.5 passes here and is then refused for polynomial mutation.
    rules.push_back({"sga", "param_m", {0, 100}, "1 ... 100 for polynomial mutation, else 0 ... 1"});
    rules.push_back({"sga", "param_s", kAtLeastOne, "1 ... the population"});
    // The empty braces give the range 0 ... 0, which is not consulted because words are listed.
    rules.push_back({"sga", "crossover", {}, "exponential, binomial, single or sbx (sbx: an even population)",
                     {"exponential", "binomial", "single", "sbx"}});
    rules.push_back({"sga", "mutation", {}, "polynomial, gaussian or uniform", {"polynomial", "gaussian", "uniform"}});
    rules.push_back({"sga", "selection", {}, "tournament or truncated", {"tournament", "truncated"}});
    rules.push_back({"de", "F", kUnit, "0 ... 1"});
    rules.push_back({"de", "CR", kUnit, "0 ... 1"});
    rules.push_back({"de", "variant", {1, 10}, "1 ... 10"});
    rules.push_back({"sade", "variant", {1, 18}, "1 ... 18"});
    rules.push_back({"sade", "variant_adptv", {1, 2}, "1 or 2"});
    // The value may be a list such as 2/3/7, whose numbers are tested one by one against this
    // range.
    rules.push_back({"de1220", "allowed_variants", {1, 18}, "each 1 ... 18"});
    rules.push_back({"de1220", "variant_adptv", {1, 2}, "1 or 2"});
    for (const char* rate : {"cc", "cs", "c1", "cmu"}) {
        // Both ends are closed here, so 0 is taken as well as -1.
        rules.push_back({"cmaes", rate, {0, 1, false, false, true}, "0 ... 1, or -1: from the problem's size"});
    }
    rules.push_back({"cmaes", "sigma0", kAboveZero, "above 0"});
    for (const char* rate : {"eta_mu", "eta_sigma", "eta_b"}) {
        rules.push_back({"xnes", rate, {0, 1, true, false, true}, "above 0, at most 1, or -1: from the problem's size"});
    }
    rules.push_back({"xnes", "sigma0", {0, 1, true, false, true}, "above 0, at most 1, or -1: from the bounds"});
    // An archive of one kernel or none is read past its end.
    rules.push_back({"gaco", "ker", {2, kNoLimit, false, true}, "2 ... the population"});
    rules.push_back({"gaco", "q", kNotNegative, "0 or more"});
    rules.push_back({"gaco", "acc", kNotNegative, "0 or more"});
    rules.push_back({"gaco", "threshold", kAtLeastOne, "1 or more"});
    rules.push_back({"gaco", "focus", kNotNegative, "0 or more"});
    rules.push_back({"nsga2", "cr", {0, 1, false, true}, "0 ... 1, below 1"});
    rules.push_back({"nsga2", "eta_c", {1, 100, false, true}, "1 ... 100, below 100"});
    rules.push_back({"nsga2", "m", kUnit, "0 ... 1"});
    rules.push_back({"nsga2", "eta_m", {1, 100, false, true}, "1 ... 100, below 100"});
    rules.push_back({"moead", "weight_generation", {}, "grid, low discrepancy or random",
                     {"grid", "low discrepancy", "random"}});
    rules.push_back({"moead", "decomposition", {}, "weighted, tchebycheff or bi", {"weighted", "tchebycheff", "bi"}});
    rules.push_back({"moead", "neighbours", {2, kNoLimit, false, true}, "2 ... the population - 1"});
    rules.push_back({"moead", "CR", kUnit, "0 ... 1"});
    rules.push_back({"moead", "F", kUnit, "0 ... 1"});
    rules.push_back({"moead", "eta_m", kNotNegative, "0 or more"});
    rules.push_back({"moead", "realb", kUnit, "0 ... 1"});
    rules.push_back({"nspso", "omega", kUnit, "0 ... 1"});
    rules.push_back({"nspso", "c1", kAboveZero, "above 0"});
    rules.push_back({"nspso", "c2", kAboveZero, "above 0"});
    rules.push_back({"nspso", "chi", kAboveZero, "above 0"});
    rules.push_back({"nspso", "v_coeff", {0, 1, true}, "above 0, at most 1"});
    rules.push_back({"nspso", "leader_selection_range", {1, 100}, "1 ... 100 (a percentage of the front)"});
    rules.push_back({"nspso", "diversity_mechanism", {}, "crowding distance, niche count or max min",
                     {"crowding distance", "niche count", "max min"}});
    rules.push_back({"maco", "ker", {2, kNoLimit, false, true}, "2 ... the population"});
    rules.push_back({"maco", "q", kNotNegative, "0 or more"});
    rules.push_back({"maco", "threshold", kAtLeastOne, "1 or more"});
    rules.push_back({"maco", "n_gen_mark", kAtLeastOne, "1 or more"});
    rules.push_back({"maco", "focus", kNotNegative, "0 or more"});
    rules.push_back({"bee_colony", "limit", kAtLeastOne, "1 or more"});
    rules.push_back({"simulated_annealing", "Ts", kAboveZero, "above 0"});
    // The table sees one parameter at a time, so the comparison with Ts is left to
    // method_values_fault.
    rules.push_back({"simulated_annealing", "Tf", kAboveZero, "above 0, at most Ts"});
    // The word budget is also taken: method_values_fault lets it through before this rule is
    // looked up.
    rules.push_back({"simulated_annealing", "n_T_adj", kAtLeastOne,
                     "1 or more; default: enough for --population x --generations evaluations"});
    rules.push_back({"simulated_annealing", "n_range_adj", kAtLeastOne, "1 or more"});
    // A bin of no moves makes no evaluation, and so a schedule without generations.
    rules.push_back({"simulated_annealing", "bin_size", kAtLeastOne, "1 or more"});
    rules.push_back({"simulated_annealing", "start_range", {0, 1, true}, "above 0, at most 1"});
    return rules;
}

// The table is built at the first call and kept until the program ends, so the pointers find_rule
// returns into it stay valid.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = make_rules();
    return table;
}

// Null means that the table sets no limit: method_values_fault then accepts the value, and
// method_range_text gives an empty text.
const Rule* find_rule(const std::string& method, const std::string& parameter) {
    for (const Rule& rule : rules()) {
        if (method == rule.method && parameter == rule.parameter) {
            return &rule;
        }
    }
    return nullptr;
}

// The numbers of a value: one, or a list separated by '/'. The kinds were checked before.
std::vector<double> numbers_of(const std::string& text) {
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        // For "2/10" the first piece is one character from 0, and the search resumes at 2. At the
        // last piece slash is npos, and substr cuts the huge length down to the end of the text.
        const std::string piece = text.substr(start, slash - start);
        numbers.push_back(std::strtod(piece.c_str(), nullptr));
        if (slash == std::string::npos) {
            return numbers;
        }
        start = slash + 1;
    }
}

// A key that is absent reads as 0, so a caller that quotes the value with at() needs the key to be
// present whenever 0 would be refused.
double number_at(const MethodValues& values, const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? 0 : std::strtod(it->second.c_str(), nullptr);
}

// Gives, for example, "F=2: the value must be 0 ... 1".
std::string refused(const std::string& key, const std::string& value, const std::string& text) {
    return key + "=" + value + ": the value must be " + text;
}

// A word must match one of the list exactly, upper and lower case included, and is not split at
// '/'.
std::string rule_fault(const Rule& rule, const std::string& value) {
    if (!rule.words.empty()) {
        for (const char* word : rule.words) {
            if (value == word) {
                return "";
            }
        }
        return refused(rule.parameter, value, rule.text);
    }
    // One number out of range refuses the whole list, and the message quotes it whole: with 1 ...
    // 18, "3/19" fails because of 19.
    for (const double v : numbers_of(value)) {
        if (!rule.range.contains(v)) {
            return refused(rule.parameter, value, rule.text);
        }
    }
    return "";
}
}  // namespace

std::string method_values_fault(const std::string& method, const MethodValues& values) {
    for (const auto& [key, value] : values) {
        // Read as a number, this word would give 0 and be refused by the rule of 1 or more.
        if (method == "simulated_annealing" && key == "n_T_adj" && value == "budget") {
            continue;  // the default, worked out from the run's length
        }
        if (const Rule* rule = find_rule(method, key)) {
            if (std::string fault = rule_fault(*rule, value); !fault.empty()) {
                return fault;
            }
        }
    }
    // Without a mutation entry the polynomial limits below apply. The values for sga must include
    // param_m, since at() throws on a missing key.
    if (method == "sga" && values.count("mutation") != 0 && values.at("mutation") != "polynomial") {
        const double m = number_at(values, "param_m");
        if (!kUnit.contains(m)) {
            return refused("param_m", values.at("param_m"), "0 ... 1 for " + values.at("mutation") + " mutation");
        }
    } else if (method == "sga") {
        const double m = number_at(values, "param_m");
        if (!(m >= 1 && m <= 100)) {
            return refused("param_m", values.at("param_m"), "1 ... 100 for polynomial mutation");
        }
    }
    // Equal temperatures pass. Both values have already met the table's rule of being above 0 if
    // they were given.
    if (method == "simulated_annealing" && number_at(values, "Tf") > number_at(values, "Ts")) {
        return refused("Tf", values.at("Tf"), "at most Ts (" + values.at("Ts") + ")");
    }
    return "";
}

// Expects values that method_values_fault has accepted. The limits are compared as double, so a
// fractional value is not rounded first.
std::string method_population_fault(const std::string& method, const MethodValues& values, long long pop_size) {
    const std::string population = std::to_string(pop_size);
    if (method == "pso" || method == "pso_gen") {
        // lbest links each particle to neighb_param / 2 others on either side of a ring the
        // size of the swarm: one of 1 has none, and a radius beyond the swarm indexes outside
        // it. The adaptive random topology keeps up to neighb_param links a particle: more
        // than the swarm only repeats links, in time and memory that grow with the value.
        const double type = number_at(values, "neighb_type");
        const double param = number_at(values, "neighb_param");
        // With 20 particles the limit is 41, whose half, rounded down, is a radius of 20; 42 would
        // give 21, beyond the swarm.
        if (type == 2 && !(param >= 2 && param <= 2.0 * static_cast<double>(pop_size) + 1)) {
            return refused("neighb_param", values.at("neighb_param"),
                           "2 ... " + std::to_string(2 * pop_size + 1) + " with neighb_type=2 (2 x the population + 1)");
        }
        // No lower end is tested, because the table already demands 1 or more.
        if (type == 4 && param > static_cast<double>(pop_size)) {
            return refused("neighb_param", values.at("neighb_param"),
                           "at most the population, " + population + ", with neighb_type=4");
        }
    }
    // The table holds the lower end of 2, so a population of 1 leaves no value of ker that passes
    // both checks.
    if (method == "gaco" && number_at(values, "ker") > static_cast<double>(pop_size)) {
        return refused("ker", values.at("ker"), "2 ... the population, " + population);
    }
    if (method == "maco" && number_at(values, "ker") > static_cast<double>(pop_size)) {
        return refused("ker", values.at("ker"), "2 ... the population, " + population);
    }
    // Equality is refused as well: a population of 40 allows at most 39 neighbours.
    if (method == "moead" && number_at(values, "neighbours") >= static_cast<double>(pop_size)) {
        return refused("neighbours", values.at("neighbours"), "2 ... the population - 1, " +
                                                                  std::to_string(pop_size - 1));
    }
    // This limits the population itself, not a parameter, so the message has no key or value: 8
    // and 12 pass, 4 and 10 do not.
    if (method == "nsga2" && (pop_size < 8 || pop_size % 4 != 0)) {
        return "nsga2 needs a population of a multiple of 4, at least 8";
    }
    if (method == "sga" && number_at(values, "param_s") > static_cast<double>(pop_size)) {
        return refused("param_s", values.at("param_s"), "1 ... the population, " + population);
    }
    // The word is compared only if the crossover was given; the other crossovers put no condition
    // on an odd population.
    if (method == "sga" && values.count("crossover") != 0 && values.at("crossover") == "sbx" && pop_size % 2 != 0) {
        return "crossover=sbx needs an even population";
    }
    return "";
}

// The text comes back as the table has it, without the population's actual number, which only
// method_population_fault can fill in.
std::string method_range_text(const std::string& method, const std::string& parameter) {
    const Rule* rule = find_rule(method, parameter);
    return rule == nullptr ? "" : rule->text;
}

}  // namespace fuzzytune
