// libFuzzer target: arbitrary bytes as the saved state of a library method in a checkpoint,
// taken up as resuming takes it up, then run on for the generation its trial vouches for. The first byte picks the
// method among those that resume. Taking the state up must never crash, hang or allocate far
// beyond a run of its size; a refusal is exit status 2 with a one-line message; a state taken
// up runs on.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Failure.hpp"
#include "search/Methods.hpp"
#include "search/SearchRun.hpp"
#include "tuner/RunDriver.hpp"
#include "tuner/Scorer.hpp"

namespace {
const char* const kMethods[] = {"sga", "de", "sade", "cmaes", "xnes", "gaco:ker=8", "bee_colony", "sea"};
constexpr int kRows = 8;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const char* method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
    const std::string state(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzzytune::SearchRun run(fuzzytune::Settings{kRows, 0, 0, 1}, fuzzytune::parse_method(method));
    try {
        run.restore(7, {}, state);
    } catch (const fuzzytune::Failure& failure) {
        const std::string message = failure.what();
        if (failure.status() != fuzzytune::kExitUsage || message.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
            __builtin_trap();
        }
        return 0;
    }
    fuzzytune::Scorer scorer(1);
    fuzzytune::Sinks none;
    fuzzytune::run_generations(run, 7, scorer, none);
    return 0;
}
