// Saved states of a library method made by hand, with what the checkpoint's checksum would
// cover: each is refused with a reason before the library sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/Failure.hpp"
#include "search/Methods.hpp"
#include "search/SearchRun.hpp"
#include "tuner/RunDriver.hpp"

namespace fuzzytune {
namespace {

constexpr std::size_t kRows = 8;

struct Saved {
    std::string state;
    std::vector<double> costs;
};

Saved saved_run(const std::string& method) {
    SearchRun run(Settings{kRows, 0, 0, 2}, parse_method(method));
    Scorer scorer(1);
    Sinks none;
    run_generations(run, 7, scorer, none);
    return {run.saved_state(), run.best_costs()};
}

// The threads of this process as the kernel counts them; an emulator running the test adds its own.
int process_threads() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Threads:") {
            int n = 0;
            status >> n;
            return n;
        }
    }
    return 0;
}

// The archive is the processor's own: a count (of a vector, a matrix's rows or columns) takes
// a size_t, a value a double, in its byte order.
constexpr std::size_t kCount = sizeof(std::size_t);

std::string count_bytes(std::size_t v) {
    std::string b(kCount, '\0');
    std::memcpy(b.data(), &v, kCount);
    return b;
}

std::string f64_bytes(double v) {
    std::string b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

// The archive holds a vector of doubles as its count and the values: the problem's
// lower and upper bounds first, the champion's point last.
std::size_t lower_bounds_at(const std::string& state) {
    const std::size_t at = state.find(count_bytes(kBreakpointCount) + f64_bytes(-5.0));
    EXPECT_NE(at, std::string::npos);
    return at;
}

std::size_t champion_at(const std::string& state) {
    const std::size_t at = state.rfind(count_bytes(kBreakpointCount));
    EXPECT_NE(at, std::string::npos);
    return at;
}

// Makes the vector at `at` one value shorter (its last) or empty.
void shorten(std::string& state, std::size_t at, std::size_t to) {
    std::size_t count = 0;
    std::memcpy(&count, &state[at], kCount);
    state.replace(at, kCount, count_bytes(to));
    state.erase(at + kCount + 8 * to, 8 * (count - to));
}

// The best and second rows, 22 doubles each, end the state.
void set_best_value(std::string& state, int slot, double value) {
    constexpr std::size_t kRowBytes = 8 * static_cast<std::size_t>(row_width(kBreakpointCount));
    state.replace(state.size() - 2 * kRowBytes + 8 * static_cast<std::size_t>(slot), 8, f64_bytes(value));
}

TEST(SavedMethodState, StatesNoRunLeavesBehindAreRefusedBeforeTheLibrarySeesThem) {
    struct Case {
        const char* name;
        std::function<void(Saved&)> craft;
        const char* method;  // of the run that takes the state up
        const char* reason;
    };
    const Case cases[] = {
        {"inverted bounds", [](Saved& s) { s.state.replace(lower_bounds_at(s.state) + kCount, 8, f64_bytes(6.0)); }, "de",
         "its bounds are not the run's search box"},
        {"another dimension",
         [](Saved& s) {
             const std::size_t lower = lower_bounds_at(s.state);
             shorten(s.state, lower + kCount + 8 * kBreakpointCount, kBreakpointCount - 1);  // the upper bounds
             shorten(s.state, lower, kBreakpointCount - 1);
         },
         "de", "its problem is not of the controller's 21 numbers"},
        {"empty fitness of a member",
         [](Saved& s) { shorten(s.state, champion_at(s.state) - kCount - 8, 0); }, "de",
         "member 7 of its population is not 21 finite numbers and a cost"},
        {"empty fitness of the champion",
         [](Saved& s) { shorten(s.state, champion_at(s.state) + kCount + 8 * kBreakpointCount, 0); }, "de",
         "its champion is not 21 finite numbers and a cost"},
        {"a point that is not finite",
         [](Saved& s) { s.state.replace(champion_at(s.state) + kCount, 8, f64_bytes(std::nan(""))); }, "de",
         "its champion is not 21 finite numbers"},
        {"another method's state under this name", [](Saved&) {}, "sga", "it holds the library's DE"},
        {"other parameters than the name says", [](Saved&) {}, "de:F=0.5", "with other parameters"},
        {"a best row that is not a number",
         [](Saved& s) { set_best_value(s.state, 3, std::numeric_limits<double>::quiet_NaN()); }, "de",
         "its best row has a breakpoint that is not a finite number"},
        {"a negative best cost",
         [](Saved& s) {
             set_best_value(s.state, kCostSlot, -1);
             s.costs.back() = -1;
         },
         "de", "its best row has a cost below 0"},
        {"a best row of another cost than the last generation's",
         [](Saved& s) { set_best_value(s.state, kCostSlot, s.costs.back() / 2); }, "de",
         "its best row's cost is not the last generation's best cost"},
        {"bytes that are no archive", [](Saved& s) { s.state = "not a state"; }, "de", "it cannot be read"},
        {"an archive cut short", [](Saved& s) { s.state.resize(s.state.size() / 2); }, "de", "it cannot be read"},
    };
    for (const Case& c : cases) {
        Saved saved = saved_run("de");
        c.craft(saved);
        SearchRun run(Settings{kRows, 0, 0, 5}, parse_method(c.method));
        try {
            run.restore(7, saved.costs, saved.state);
            ADD_FAILURE() << c.name << ": taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage) << c.name;
            EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << c.name << ": " << failure.what();
        }
    }
}

// The method's random generator is saved as text, 624 words and a position, after its length
// (a count).
std::size_t generator_text_at(const std::string& state) {
    for (std::size_t at = 0; at + kCount < state.size(); ++at) {
        std::size_t length = 0;
        std::memcpy(&length, &state[at], kCount);
        if (length > 1000 && length < 8000 && at + kCount + length <= state.size() &&
            state.find_first_not_of("0123456789 ", at + kCount) >= at + kCount + length) {
            return at;
        }
    }
    ADD_FAILURE() << "no generator's text";
    return 0;
}

// Sets word `word` (624 for the position) of the first generator's text to `value`.
void set_generator_word(std::string& state, std::size_t word, const std::string& value) {
    const std::size_t at = generator_text_at(state);
    std::size_t length = 0;
    std::memcpy(&length, &state[at], kCount);
    std::string text = state.substr(at + kCount, length);
    std::size_t begin = 0;
    for (std::size_t k = 0; k < word; ++k) {
        begin = text.find(' ', begin) + 1;
    }
    const std::size_t end = std::min(text.find(' ', begin), text.size());
    text.replace(begin, end - begin, value);
    state.replace(at, kCount + length, count_bytes(text.size()) + text);
}

TEST(SavedMethodState, AGeneratorStateNoGeneratorHoldsIsRefused) {
    // Found by the saved-state fuzzer: the bees' generator given words of more than 32 bits
    // draws indices past the population a generation or more on, after the trial.
    struct Case {
        const char* name;
        std::size_t word;
        const char* value;
        const char* reason;
    };
    // Where the generator's words are 32 bits wide (32-bit ARM), the library reads a longer word
    // cut down, so that the state written again is not the one given.
    const char* too_wide = sizeof(std::uint_fast32_t) == 4 ? "not in the form the program writes"
                                                           : "holds numbers no generator holds";
    const Case cases[] = {
        {"a word of 2^32", 300, "4294967296", too_wide},
        {"a word of 17 digits", 150, "38636071290174967", too_wide},
        {"a position past the words", 624, "625", "holds numbers no generator holds"},
        {"a word that is no number", 150, "3863607x164", "not in the form the program writes"},
        {"a word with a leading zero", 150, "0123", "not in the form the program writes"},
    };
    for (const char* method : {"bee_colony", "de"}) {
        for (const Case& c : cases) {
            Saved saved = saved_run(method);
            set_generator_word(saved.state, c.word, c.value);
            SearchRun run(Settings{kRows, 0, 0, 5}, parse_method(method));
            try {
                run.restore(7, saved.costs, saved.state);
                Scorer scorer(1);
                Sinks none;
                run_generations(run, 7, scorer, none);
                ADD_FAILURE() << method << ", " << c.name << ": taken";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.status(), kExitUsage) << method << ", " << c.name;
                EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos)
                    << method << ", " << c.name << ": " << failure.what();
            }
        }
    }
}

TEST(SavedMethodState, AStateTheMethodFailsOnEndsOnlyTheTrialOfIt) {
    // The method's own memory, a 21 x 21 matrix saved as its rows, columns and values, made
    // 20 x 21: no shape the run can check, but one the method reads past.
    if (process_threads() != 1) {
        GTEST_SKIP() << "this process runs other threads (an emulator's): no trial is forked from it";
    }
    Saved saved = saved_run("cmaes");
    const std::size_t at = saved.state.find(count_bytes(kBreakpointCount) + count_bytes(kBreakpointCount));
    ASSERT_NE(at, std::string::npos);
    saved.state.replace(at, kCount, count_bytes(kBreakpointCount - 1));
    saved.state.erase(at + 2 * kCount + 8 * (kBreakpointCount - 1) * kBreakpointCount, 8 * kBreakpointCount);
    SearchRun run(Settings{kRows, 0, 0, 5}, parse_method("cmaes"));
    try {
        run.restore(7, saved.costs, saved.state);
        Scorer scorer(1);
        Sinks none;
        run_generations(run, 7, scorer, none);
        ADD_FAILURE() << "taken";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), kExitUsage);
        EXPECT_NE(std::string(failure.what()).find("the method fails on it"), std::string::npos) << failure.what();
    }
}

// Every method of the library's of one objective that resumes, from the method table: gaco
// with fewer kernels than its default, for kRows. (The multi-objective ones need objectives:
// their saved states are taken up in search_test.cpp's MultiObjective tests.)
std::vector<std::string> resuming_library_methods() {
    std::vector<std::string> choices;
    for (const std::string& name : method_names()) {
        if (method_resumes(name) && own_run_maker(name) == nullptr && !method_multi_objective(name)) {
            choices.push_back(name == "gaco" ? "gaco:ker=6" : name);
        }
    }
    return choices;
}

TEST(SavedMethodState, EveryMethodsOwnStateIsTakenUp) {
    for (const std::string& method : resuming_library_methods()) {
        const Saved saved = saved_run(method);
        SearchRun run(Settings{kRows, 0, 0, 5}, parse_method(method));
        EXPECT_NO_THROW(run.restore(7, saved.costs, saved.state)) << method;
    }
}

}  // namespace
}  // namespace fuzzytune
