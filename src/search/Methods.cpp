/*
 * Turns text such as `de:F=0.5` into a checked choice of search method and builds the pagmo
 * optimiser that runs it. One static table gives each method its parameters with defaults, its
 * builder or run maker, and how it may be run; parsing, help and building read that same table.
 * parse_method refuses what is wrong whatever the population, and check_method_fits later tries
 * the choice on the real population size and problem shape. Values stay text from the command line
 * to the builder, where defaults are merged under them and each is converted by the name the
 * builder asks for.
 */
#include "search/Methods.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include <pagmo/algorithms/bee_colony.hpp>
#include <pagmo/algorithms/cmaes.hpp>
#include <pagmo/algorithms/de.hpp>
#include <pagmo/algorithms/de1220.hpp>
#include <pagmo/algorithms/gaco.hpp>
#include <pagmo/algorithms/maco.hpp>
#include <pagmo/algorithms/moead.hpp>
#include <pagmo/algorithms/nsga2.hpp>
#include <pagmo/algorithms/nspso.hpp>
#include <pagmo/algorithms/pso.hpp>
#include <pagmo/algorithms/pso_gen.hpp>
#include <pagmo/algorithms/sade.hpp>
#include <pagmo/algorithms/sea.hpp>
#include <pagmo/algorithms/sga.hpp>
#include <pagmo/algorithms/simulated_annealing.hpp>
#include <pagmo/algorithms/xnes.hpp>
#include <pagmo/population.hpp>
#include <pagmo/problem.hpp>

#include "base/Failure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "search/DryRun.hpp"
#include "search/MethodBuild.hpp"
#include "search/MethodRanges.hpp"
#include "tuner/TuningRun.hpp"
#include "search/SearchProblem.hpp"

namespace fuzzytune {

namespace {
// The form a value must have as text, which is all value_fits checks. Whether a whole number is in
// range, or a word is one the method knows, is decided later by the range checks and the library's
// constructor. A list of wholes is separated by '/' because ',' already separates the parameters.
enum class Kind { whole, real, flag, word, wholes };

// One row of a method's parameter list. The name is both the key the user types and the key the
// method's builder reads, so the two must be spelled alike.
struct Parameter {
    const char* name;
    Kind kind;
    // Merged as it stands by value_map, without passing value_fits. That lets the default of
    // n_T_adj be the word "budget" although its kind is whole.
    const char* fallback;  // the default, as it would be typed
    // Shown by method_help only where method_range_text has nothing to say about the parameter.
    const char* note = "";
};

// The values of one choice, defaults filled in, read by parameter name.
class Values {
public:
    // Expects a map completed by value_map: a key that is absent makes text() and the readers
    // built on it throw std::out_of_range.
    explicit Values(std::map<std::string, std::string> values) : values_(std::move(values)) {}

    // True for a default as much as for a typed value once value_map has filled the map, so it
    // does not tell whether the user set the key.
    bool given(const std::string& key) const { return values_.count(key) != 0; }
    const std::string& text(const std::string& key) const { return values_.at(key); }
    unsigned whole(const std::string& key) const;
    double real(const std::string& key) const;
    // Anything but "true" and "1" reads as false; other spellings do not come this far from the
    // command line, since value_fits refuses them.
    bool flag(const std::string& key) const { return text(key) == "true" || text(key) == "1"; }
    std::vector<unsigned> wholes(const std::string& key) const;

private:
    std::map<std::string, std::string> values_;
};

// from_chars skips no spaces and takes no sign for an unsigned type, so " 2", "+2" and "-1" are
// refused. Comparing the end pointer refuses a number followed by more text, such as "2.0" or
// "3x", and a number too large for unsigned comes back as an error instead of wrapping.
bool read_whole(const std::string& text, unsigned& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// strtod skips leading blanks, hence the test of the first character, and it takes "inf" and
// "nan", hence isfinite. A number too large for a double becomes infinite and is refused the same
// way.
bool read_real(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Measured against the string's size, so text after the number, or a zero byte inside the
    // string, makes the value unfit.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// "2/3/7" gives {2, 3, 7}. An empty item fails the whole list, so "", "2//3" and "2/3/" are
// refused; on failure the items read before the bad one are still in `values`.
bool read_wholes(const std::string& text, std::vector<unsigned>& values) {
    values.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        unsigned value = 0;
        // For the last item `slash` is npos and the difference is a huge count, which substr cuts
        // to the end of the text.
        if (!read_whole(text.substr(start, slash - start), value)) {
            return false;
        }
        values.push_back(value);
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// The result of read_whole is ignored because typed values passed value_fits in parse_method. Text
// that does not start with a number leaves 0, which is what "budget" would give, so the annealing
// builder compares the text before it calls this.
unsigned Values::whole(const std::string& key) const {
    unsigned value = 0;
    read_whole(text(key), value);
    return value;
}

double Values::real(const std::string& key) const {
    double value = 0;
    read_real(text(key), value);
    return value;
}

std::vector<unsigned> Values::wholes(const std::string& key) const {
    std::vector<unsigned> values;
    read_wholes(text(key), values);
    return values;
}

// What a value of each kind must look like, for the message refusing one.
const char* kind_text(Kind kind) {
    switch (kind) {
    case Kind::whole:
        return "a whole number 0 or more";
    case Kind::real:
        return "a finite number";
    case Kind::flag:
        return "true or false";
    case Kind::word:
        return "a word";
    case Kind::wholes:
        return "whole numbers separated by '/'";
    }
    return "";
}

// Checks the form alone and throws the converted number away; the choice keeps the text, and the
// builder converts it again with the same readers, so what is accepted here is what is read there.
bool value_fits(Kind kind, const std::string& text) {
    unsigned whole = 0;
    double real = 0;
    std::vector<unsigned> wholes;
    switch (kind) {
    case Kind::whole:
        return read_whole(text, whole);
    case Kind::real:
        return read_real(text, real);
    case Kind::flag:
        return text == "true" || text == "false" || text == "1" || text == "0";
    case Kind::word:
        return !text.empty();
    case Kind::wholes:
        return read_wholes(text, wholes);
    }
    return false;
}

using Builder = std::function<pagmo::algorithm(const Values&, unsigned gen, unsigned seed, long long evaluations, int dimension)>;

// One entry of the method table. An entry has either `build` or `make`: an empty `build` marks a
// method the program runs itself, a null `make` one that pagmo runs. The entries are filled by
// position, so a method that sets `multi` has to write out the nullptr for `make` before it.
struct Method {
    const char* name;
    // True only where going on from the saved algorithm and population gives the same run as one
    // unbroken call. It decides between one generation per call and all of them in one, and what
    // the help says about --checkpoint.
    bool resumes;
    std::vector<Parameter> parameters;
    Builder build;  // a library method's optimiser, or
    const char* summary;
    RunMaker make = nullptr;  // the run of a method of the program's own
    bool multi = false;       // minimises the objectives of --objectives, two or three at once
};

// Both particle swarms take the same parameters, with pagmo's defaults.
std::vector<Parameter> swarm_parameters() {
    return {{"omega", Kind::real, "0.7298"},  {"eta1", Kind::real, "2.05"},
            {"eta2", Kind::real, "2.05"},     {"max_vel", Kind::real, "0.5"},
            {"variant", Kind::whole, "5"},    {"neighb_type", Kind::whole, "2"},
            {"neighb_param", Kind::whole, "4"}};
}

// Those that keep state between calls keep it on: the run calls them one generation at a time.
const std::vector<Method>& methods() {
    // Built on the first call and not changed afterwards, so the pointers and references that
    // find_method and known_method give out stay valid for the life of the program. Each builder
    // asks for its values by name: a name that differs from the parameter list beside it compiles,
    // and throws std::out_of_range when the method is built.
    static const std::vector<Method> table = {
        {"ga", true, {}, nullptr,
         "the built-in genetic algorithm (roulette selection, crossover, fixed-step mutants, "
         "immigrants); set by --mutants and --immigrants",
         [](const Settings& settings, const MethodChoice&, const SearchBox&) -> std::unique_ptr<Run> {
             // The run takes all it needs from the settings; the choice and the search box are not
             // used.
             return std::make_unique<TuningRun>(settings);
         }},
        {"pso", false,
         swarm_parameters(),
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // The `false` is pagmo's memory switch: velocities start afresh at each evolve call.
             // That does no harm while all generations run inside one call, which is why the entry
             // says it does not resume.
             return pagmo::algorithm(pagmo::pso(gen, v.real("omega"), v.real("eta1"), v.real("eta2"),
                                                v.real("max_vel"), v.whole("variant"), v.whole("neighb_type"),
                                                v.whole("neighb_param"), false, seed));
         },
         "particle swarm"},
        {"pso_gen", false,
         swarm_parameters(),
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             pagmo::pso_gen method(gen, v.real("omega"), v.real("eta1"), v.real("eta2"), v.real("max_vel"),
                                   v.whole("variant"), v.whole("neighb_type"), v.whole("neighb_param"), false,
                                   seed);
             // The batch evaluator is set on the concrete type before it is moved into
             // pagmo::algorithm, which has no set_bfe of its own. The other batch methods in the
             // table keep the same order.
             method.set_bfe(pagmo::bfe(LaneBatch{}));
             return pagmo::algorithm(std::move(method));
         },
         "particle swarm, generational: each generation's swarm is scored as one batch"},
        {"sga", true,
         {{"cr", Kind::real, "0.9"},
          {"eta_c", Kind::real, "1"},
          {"m", Kind::real, "0.02"},
          {"param_m", Kind::real, "1"},
          {"param_s", Kind::whole, "2"},
          {"crossover", Kind::word, "exponential", "exponential, binomial, single or sbx"},
          {"mutation", Kind::word, "polynomial", "polynomial, gaussian or uniform"},
          {"selection", Kind::word, "tournament", "tournament or truncated"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // The three words go to the library as typed. value_fits asks only that a word is not
             // empty, so a misspelled one passes the kind check and must be caught by the range
             // check or by this constructor.
             return pagmo::algorithm(pagmo::sga(gen, v.real("cr"), v.real("eta_c"), v.real("m"), v.real("param_m"),
                                                v.whole("param_s"), v.text("crossover"), v.text("mutation"),
                                                v.text("selection"), seed));
         },
         "simple genetic algorithm"},
        {"de", true,
         {{"F", Kind::real, "0.8"},
          {"CR", Kind::real, "0.9"},
          {"variant", Kind::whole, "2", "1 ... 10"},
          {"ftol", Kind::real, "1e-06"},
          {"xtol", Kind::real, "1e-06"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // The constructor has no memory switch: between calls differential evolution carries
             // nothing but its random generator, so single generations in a row continue it. ftol
             // and xtol can end a call early once the population has drawn together.
             return pagmo::algorithm(pagmo::de(gen, v.real("F"), v.real("CR"), v.whole("variant"), v.real("ftol"),
                                               v.real("xtol"), seed));
         },
         "differential evolution"},
        {"sade", true,
         {{"variant", Kind::whole, "2", "1 ... 18"},
          {"variant_adptv", Kind::whole, "1", "1 or 2"},
          {"ftol", Kind::real, "1e-06"},
          {"xtol", Kind::real, "1e-06"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // The `true` keeps the adapted F and CR of the individuals from one evolve call to
             // the next. With it off, a run made one generation at a time would start its
             // adaptation again at every generation.
             return pagmo::algorithm(pagmo::sade(gen, v.whole("variant"), v.whole("variant_adptv"), v.real("ftol"),
                                                 v.real("xtol"), true, seed));
         },
         "self-adaptive differential evolution"},
        // The library's saved form of de1220 leaves out the variant each individual uses, so a
        // run taken up from it goes on differently: run it in one call.
        {"de1220", false,
         {{"allowed_variants", Kind::wholes, "2/3/7/10/13/14/15/16", "each 1 ... 18"},
          {"variant_adptv", Kind::whole, "1", "1 or 2"},
          {"ftol", Kind::real, "1e-06"},
          {"xtol", Kind::real, "1e-06"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // The default list reads as the vector {2, 3, 7, 10, 13, 14, 15, 16}, from which the
             // method picks a variant for each individual.
             return pagmo::algorithm(pagmo::de1220(gen, v.wholes("allowed_variants"), v.whole("variant_adptv"),
                                                   v.real("ftol"), v.real("xtol"), true, seed));
         },
         "self-adaptive differential evolution choosing among variants"},
        {"cmaes", true,
         {{"cc", Kind::real, "-1", "-1: from the problem's size"},
          {"cs", Kind::real, "-1", "-1: from the problem's size"},
          {"c1", Kind::real, "-1", "-1: from the problem's size"},
          {"cmu", Kind::real, "-1", "-1: from the problem's size"},
          {"sigma0", Kind::real, "0.5"},
          {"ftol", Kind::real, "1e-06"},
          {"xtol", Kind::real, "1e-06"},
          {"force_bounds", Kind::flag, "false"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // Memory is on so that the covariance matrix, the mean and the step size live on
             // between calls of one generation. Without it each generation would sample from the
             // starting distribution again and the strategy would not adapt.
             return pagmo::algorithm(pagmo::cmaes(gen, v.real("cc"), v.real("cs"), v.real("c1"), v.real("cmu"),
                                                  v.real("sigma0"), v.real("ftol"), v.real("xtol"), true,
                                                  v.flag("force_bounds"), seed));
         },
         "covariance matrix adaptation evolution strategy"},
        {"xnes", true,
         {{"eta_mu", Kind::real, "-1", "-1: from the problem's size"},
          {"eta_sigma", Kind::real, "-1", "-1: from the problem's size"},
          {"eta_b", Kind::real, "-1", "-1: from the problem's size"},
          {"sigma0", Kind::real, "-1", "-1: from the bounds"},
          {"ftol", Kind::real, "1e-06"},
          {"xtol", Kind::real, "1e-06"},
          {"force_bounds", Kind::flag, "false"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // As with cmaes, the `true` before force_bounds carries the search distribution over
             // to the next call; the two flags stand side by side and would swap without a word
             // from the compiler.
             return pagmo::algorithm(pagmo::xnes(gen, v.real("eta_mu"), v.real("eta_sigma"), v.real("eta_b"),
                                                 v.real("sigma0"), v.real("ftol"), v.real("xtol"), true,
                                                 v.flag("force_bounds"), seed));
         },
         "exponential natural evolution strategy"},
        {"gaco", true,
         {{"ker", Kind::whole, "63", "at most the population"},
          {"q", Kind::real, "1"},
          {"oracle", Kind::real, "0"},
          {"acc", Kind::real, "0.01"},
          {"threshold", Kind::whole, "1"},
          {"n_gen_mark", Kind::whole, "7"},
          {"impstop", Kind::whole, "100000"},
          {"evalstop", Kind::whole, "100000"},
          {"focus", Kind::real, "0"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // Memory is on because the archive of solutions the ants sample from has to outlast a
             // call of one generation. Four of the arguments are neighbouring unsigned values, so
             // a change of order compiles and only shows in the results.
             pagmo::gaco method(gen, v.whole("ker"), v.real("q"), v.real("oracle"), v.real("acc"),
                                v.whole("threshold"), v.whole("n_gen_mark"), v.whole("impstop"),
                                v.whole("evalstop"), v.real("focus"), true, seed);
             method.set_bfe(pagmo::bfe(LaneBatch{}));
             return pagmo::algorithm(std::move(method));
         },
         "extended ant colony optimisation; each generation's ants are scored as one batch"},
        {"bee_colony", true,
         {{"limit", Kind::whole, "20"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             return pagmo::algorithm(pagmo::bee_colony(gen, v.whole("limit"), seed));
         },
         "artificial bee colony (about two evaluations per row and generation)"},
        {"sea", true, {},
         [](const Values&, unsigned gen, unsigned seed, long long, int) {
             return pagmo::algorithm(pagmo::sea(gen, seed));
         },
         "simple (N+1) evolution strategy: one evaluation per generation"},
        {"simulated_annealing", false,
         {{"Ts", Kind::real, "10"},
          {"Tf", Kind::real, "0.1"},
          {"n_T_adj", Kind::whole, "budget",
           "default: enough for --population x --generations evaluations"},
          {"n_range_adj", Kind::whole, "1"},
          {"bin_size", Kind::whole, "20"},
          {"start_range", Kind::real, "1"}},
         [](const Values& v, unsigned, unsigned seed, long long evaluations, int dimension) {
             // Each adjustment evaluates n_range_adj x bin_size x D points of D numbers (21 for
             // the breakpoints): the adjustments for the budget are
             // ceil(ceil(evaluations / D) / (n_range_adj x bin_size)),
             // worked out in steps that cannot overflow.
             const unsigned long long per_point =
                 static_cast<unsigned long long>(v.whole("n_range_adj")) * v.whole("bin_size");
             // Stays 1 when no number was given and n_range_adj or bin_size is 0: the budget
             // cannot be divided by zero points, and the constructor still gets a valid count to
             // judge the rest by.
             unsigned adjustments = 1;
             // "budget" can only be the default, since typed by a user it fails the whole-number
             // check. A typed number wins over the budget, even if it makes the run longer or
             // shorter than the budget.
             if (v.given("n_T_adj") && v.text("n_T_adj") != "budget") {
                 adjustments = v.whole("n_T_adj");
             } else if (per_point > 0) {
                 // The budget in points, rounded up. A negative budget is raised to 0 first, as
                 // the cast would turn it into a huge number; the dimension divides here and must
                 // be at least 1.
                 const unsigned long long points =
                     (static_cast<unsigned long long>(std::max(evaluations, 0LL)) + dimension - 1) /
                     static_cast<unsigned long long>(dimension);
                 // Rounded up, so that the run is not shorter than its budget. With 5000
                 // evaluations, D = 21 and the defaults 1 x 20: points = 5020 / 21 = 239, and 239
                 // / 20 = 11 with 19 left over gives 12 adjustments, or 12 x 20 x 21 = 5040
                 // evaluations.
                 const unsigned long long wanted = points / per_point + (points % per_point != 0 ? 1 : 0);
                 // The lower limit gives an empty budget one adjustment; the upper one keeps a
                 // huge count from being cut to its low bits by the cast.
                 adjustments = static_cast<unsigned>(
                     std::clamp<unsigned long long>(wanted, 1, std::numeric_limits<unsigned>::max()));
             }
             // Annealing has no generations, so the builder leaves that argument unnamed and the
             // number of adjustments alone sets the length of the run.
             return pagmo::algorithm(pagmo::simulated_annealing(v.real("Ts"), v.real("Tf"), adjustments,
                                                                v.whole("n_range_adj"), v.whole("bin_size"),
                                                                v.real("start_range"), seed));
         },
         "simulated annealing from the best row drawn; a generation is --population evaluations"},
        {"nsga2", true,
         {{"cr", Kind::real, "0.95"}, {"eta_c", Kind::real, "10"}, {"m", Kind::real, "0.01"}, {"eta_m", Kind::real, "50"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             pagmo::nsga2 method(gen, v.real("cr"), v.real("eta_c"), v.real("m"), v.real("eta_m"), seed);
             method.set_bfe(pagmo::bfe(LaneBatch{}));
             return pagmo::algorithm(std::move(method));
         },
         "non-dominated sorting genetic algorithm (a population of a multiple of 4, at least 8); "
         "each generation's offspring are scored as one batch",
         nullptr, true},
        {"moead", true,
         {{"weight_generation", Kind::word, "grid"},
          {"decomposition", Kind::word, "tchebycheff"},
          {"neighbours", Kind::whole, "20"},
          {"CR", Kind::real, "1"},
          {"F", Kind::real, "0.5"},
          {"eta_m", Kind::real, "20"},
          {"realb", Kind::real, "0.9"},
          {"limit", Kind::whole, "2"},
          {"preserve_diversity", Kind::flag, "true"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // No batch evaluator here: a new point may replace its neighbours at once and so
             // shape the next one, which ties the evaluations to their order.
             return pagmo::algorithm(pagmo::moead(gen, v.text("weight_generation"), v.text("decomposition"),
                                                  v.whole("neighbours"), v.real("CR"), v.real("F"), v.real("eta_m"),
                                                  v.real("realb"), v.whole("limit"), v.flag("preserve_diversity"),
                                                  seed));
         },
         "multi-objective evolution by decomposition (one point at a time)", nullptr, true},
        // The library's saved form of nspso does not give back the swarm it goes on from: a run
        // taken up from it ends with another front. Run it in one call.
        {"nspso", false,
         {{"omega", Kind::real, "0.6"},
          {"c1", Kind::real, "2"},
          {"c2", Kind::real, "2"},
          {"chi", Kind::real, "1"},
          {"v_coeff", Kind::real, "0.5"},
          {"leader_selection_range", Kind::whole, "60"},
          {"diversity_mechanism", Kind::word, "crowding distance"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // The diversity word may hold a space, as the default "crowding distance" does:
             // parse_method splits at ':', ',' and '=' only, so a shell user has to quote it.
             pagmo::nspso method(gen, v.real("omega"), v.real("c1"), v.real("c2"), v.real("chi"), v.real("v_coeff"),
                                 v.whole("leader_selection_range"), v.text("diversity_mechanism"), true, seed);
             method.set_bfe(pagmo::bfe(LaneBatch{}));
             return pagmo::algorithm(std::move(method));
         },
         "non-dominated sorting particle swarm; each generation's swarm is scored as one batch", nullptr, true},
        // A run of maco taken up from the library's saved form stalls where the one in one
        // piece goes on (the saved form leaves out what its generations carry): one call.
        {"maco", false,
         {{"ker", Kind::whole, "63", "at most the population"},
          {"q", Kind::real, "1"},
          {"threshold", Kind::whole, "1"},
          {"n_gen_mark", Kind::whole, "7"},
          {"evalstop", Kind::whole, "100000"},
          {"focus", Kind::real, "0"}},
         [](const Values& v, unsigned gen, unsigned seed, long long, int) {
             // Close to gaco's argument list but without oracle, acc and impstop, so the two calls
             // cannot be copied from one another by position.
             pagmo::maco method(gen, v.whole("ker"), v.real("q"), v.whole("threshold"), v.whole("n_gen_mark"),
                                v.whole("evalstop"), v.real("focus"), true, seed);
             method.set_bfe(pagmo::bfe(LaneBatch{}));
             return pagmo::algorithm(std::move(method));
         },
         "multi-objective hypervolume-based ant colony; each generation's ants are scored as one batch", nullptr,
         true},
    };
    return table;
}

// The comparison is exact, upper and lower case included. The pointer leads into the static table
// and need not be freed; nullptr means there is no such method.
const Method* find_method(const std::string& name) {
    for (const Method& method : methods()) {
        if (name == method.name) {
            return &method;
        }
    }
    return nullptr;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

// The one place an unknown name is refused, so the functions that take a name all give the same
// message with the list of methods.
const Method& known_method(const std::string& name) {
    const Method* method = find_method(name);
    if (method == nullptr) {
        throw Failure(kExitUsage, "unknown method '" + name + "' (the methods: " + joined(method_names()) + ")");
    }
    return *method;
}

// Defaults go in first and the given values over them: `de:F=0.5` gives F=0.5 with CR=0.9,
// variant=2 and ftol=xtol=1e-06. Keys are not checked against the method here; parse_method has
// done that, and a key set by other code would pass into the map unseen.
MethodValues value_map(const Method& method, const MethodChoice& choice) {
    MethodValues values;
    for (const Parameter& parameter : method.parameters) {
        values[parameter.name] = parameter.fallback;
    }
    for (const auto& [key, value] : choice.values) {
        values[key] = value;
    }
    return values;
}

Values values_of(const Method& method, const MethodChoice& choice) { return Values(value_map(method, choice)); }
}  // namespace

// Values are written as they were typed, not as numbers, so 1e-6 stays 1e-6. Reading the text back
// works because a parsed value cannot contain ',' and a parsed key cannot contain '='.
std::string MethodChoice::text() const {
    std::string text = name;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? ":" : ",") + values[i].first + "=" + values[i].second;
    }
    return text;
}

// Collected from the table once, in its order, so a method added there appears in messages and
// lists without further work.
const std::vector<std::string>& method_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Method& method : methods()) {
            all.emplace_back(method.name);
        }
        return all;
    }();
    return names;
}

bool method_resumes(const std::string& name) { return known_method(name).resumes; }

bool method_multi_objective(const std::string& name) { return known_method(name).multi; }

// Cuts a library exception down to the part a user can act on: text ending in "what: bad value"
// and a newline becomes "bad value". Without the marker the whole message is kept.
std::string library_reason(const std::exception& error) {
    // The library's messages name the function and source line before "what: ".
    std::string reason = error.what();
    // The last marker is taken, so an earlier "what: " in the message does not leave a location in
    // front of the reason.
    const std::size_t what = reason.rfind("what: ");
    if (what != std::string::npos) {
        reason = reason.substr(what + 6);
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

// Works from the cheapest check to the dearest: name, form of each item, key, repeats, kind, then
// the ranges of all values together, then a trial build. The first fault ends it with a Failure,
// so a returned choice has passed them all.
MethodChoice parse_method(const std::string& text) {
    MethodChoice choice;
    const std::size_t colon = text.find(':');
    choice.name = text.substr(0, colon);
    const Method& method = known_method(choice.name);
    // A bare name runs on the defaults alone and returns before the range check and the trial
    // build; how the defaults suit the population is left to check_method_fits.
    if (colon == std::string::npos) {
        return choice;
    }
    const std::string prefix = "method '" + choice.name + "': ";
    std::vector<std::string> keys;
    for (const Parameter& parameter : method.parameters) {
        keys.emplace_back(parameter.name);
    }
    const std::string list = keys.empty() ? "it has none" : "its parameters: " + joined(keys);
    std::size_t start = colon + 1;
    for (;;) {
        // An empty item is not skipped: "de:" and "de:F=0.5," both reach the test for '=' with ''
        // and are refused.
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) {
            throw Failure(kExitUsage, prefix + "'" + item + "' is not key=value");
        }
        const std::string key = item.substr(0, equals);
        // Only the first '=' splits the item, so a value may itself contain one and is then judged
        // by its kind.
        const std::string value = item.substr(equals + 1);
        // These are arguments of the library's constructors but not entries of the table. Tested
        // before the lookup, they get a message that names the option to use instead of "no
        // parameter".
        if (key == "gen" || key == "seed") {
            throw Failure(kExitUsage, prefix + "'" + key + "' is set by --" + (key == "gen" ? "generations" : "seed"));
        }
        const auto parameter = std::find_if(method.parameters.begin(), method.parameters.end(),
                                            [&](const Parameter& p) { return key == p.name; });
        if (parameter == method.parameters.end()) {
            throw Failure(kExitUsage, prefix + "no parameter '" + key + "' (" + list + ")");
        }
        // value_map would let the later of two equal keys win in silence, so a repeat is refused
        // here; this also keeps the promise that each key occurs once.
        for (const auto& given : choice.values) {
            if (given.first == key) {
                throw Failure(kExitUsage, prefix + "'" + key + "' is given twice");
            }
        }
        if (!value_fits(parameter->kind, value)) {
            throw Failure(kExitUsage, prefix + key + "=" + value + ": the value must be " + kind_text(parameter->kind));
        }
        choice.values.emplace_back(key, value);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // The checks below are for the library's methods: build_algorithm throws std::logic_error for
    // one the program runs itself.
    if (method.make != nullptr) {
        return choice;
    }
    // The ranges are checked before the library sees a value; it checks some again.
    if (const std::string fault = method_values_fault(choice.name, value_map(method, choice)); !fault.empty()) {
        // The check gets the merged map, so a typed value is also judged beside the defaults it
        // will run with.
        throw Failure(kExitUsage, prefix + fault);
    }
    try {
        // Built for one generation, seed 0 and a budget of one evaluation, then dropped: only the
        // constructor's own checks are wanted. They throw std::invalid_argument; other exceptions
        // pass through and are not blamed on the user's input.
        build_algorithm(choice, 1, 0, 1);
    } catch (const std::invalid_argument& error) {
        throw Failure(kExitUsage, prefix + library_reason(error));
    }
    return choice;
}

// The values are merged with the defaults anew on each call, so a choice only has to hold what was
// typed. `evaluations` and `dimension` matter to simulated annealing, which works out its length
// from them; the other builders ignore both.
pagmo::algorithm build_algorithm(const MethodChoice& choice, unsigned generations, unsigned seed,
                                 long long evaluations, int dimension) {
    const Method& method = known_method(choice.name);
    // Calling an empty std::function would throw std::bad_function_call, which names no method. A
    // logic_error is used because this is a mistake of the calling code, not of the user;
    // own_run_maker tells the two sorts apart beforehand.
    if (!method.build) {
        throw std::logic_error("method '" + choice.name + "' is the program's own, not an optimiser of the library");
    }
    return method.build(values_of(method, choice), generations, seed, evaluations, dimension);
}

std::string method_help(const std::string& name) {
    const Method& method = known_method(name);
    std::string text = method.name + std::string(": ") + method.summary + "\n";
    text += method.resumes ? "runs one generation at a time; --checkpoint and --resume take it up exactly\n"
                           : "runs all its generations in one go; --checkpoint is refused\n";
    if (method.parameters.empty()) {
        text += "no parameters of its own\n";
    }
    for (const Parameter& parameter : method.parameters) {
        std::string line = "  " + std::string(parameter.name) + "=" + parameter.fallback;
        const std::string range = method_range_text(method.name, parameter.name);
        // The range that is really enforced takes precedence over the table's note, so the help
        // follows the checks.
        const std::string note = range.empty() ? parameter.note : range;
        if (!note.empty()) {
            // Notes start at column 32, or two blanks after a longer entry: "  F=0.8" is padded
            // from 7 to 32 characters, while the 39 characters of the default allowed_variants
            // line grow to 41.
            line.resize(std::max<std::size_t>(line.size() + 2, 32), ' ');
            line += note;
        }
        text += line + "\n";
    }
    return text;
}

RunMaker own_run_maker(const std::string& name) { return known_method(name).make; }

// To be called once the population size, the objectives and the structure are known, which
// parse_method has no knowledge of. It returns quietly when the method fits and throws Failure
// when not, and the run's own problem is not touched.
void check_method_fits(const MethodChoice& choice, const Settings& settings, int objectives,
                       const ControllerStructure& structure) {
    if (own_run_maker(choice.name) != nullptr) {
        return;
    }
    const std::string prefix =
        "method '" + choice.name + "' with a population of " + std::to_string(settings.pop_size) + ": ";
    const Method& method = known_method(choice.name);
    // Asked before anything is built, so that a population the method's code could not cope with
    // does not reach the library even in the trial.
    if (const std::string fault = method_population_fault(choice.name, value_map(method, choice), settings.pop_size);
        !fault.empty()) {
        throw Failure(kExitUsage, prefix + fault);
    }
    // Declared outside the try block because the problem and the batch evaluators hold its
    // address; it has to outlive both.
    DryCount count;
    try {
        // Built with the structure's own number of parameters, so that the annealing budget is
        // divided by the dimension the real run will have.
        pagmo::algorithm algorithm =
            build_algorithm(choice, 1, 0, static_cast<long long>(settings.pop_size), structure.parameter_count());
        use_dry_batches(algorithm, &count);
        pagmo::population population(
            pagmo::problem(DryProblem{&count, kDrawRanges, static_cast<std::size_t>(objectives), &structure}),
                                     static_cast<pagmo::population::size_type>(settings.pop_size), 0);
        // Armed only after the population exists: pagmo scores each row while it draws the
        // population, and those evaluations are not part of the generation on trial.
        count.arm(settings.pop_size);
        // Many of the library's demands on the population are checked only at the start of evolve,
        // so building the method is not enough. A call that simply returns counts as a fit just as
        // one cut short does, and the evolved population is dropped.
        algorithm.evolve(population);
    } catch (const DryRunEnds&) {
        // The method is under way: it took the population.
    } catch (const std::invalid_argument& error) {
        throw Failure(kExitUsage, prefix + library_reason(error));
    }
}

}  // namespace fuzzytune
