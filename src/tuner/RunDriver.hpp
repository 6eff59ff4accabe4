#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tuner/GenerationSink.hpp"
#include "tuner/Run.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/StoppingRules.hpp"

namespace fuzzytune {

using Sinks = std::vector<std::unique_ptr<GenerationSink>>;

// Why a run ended: every generation ran, a signal stopped it, or a stopping rule did.
// A run stopped by a rule ends as a finished one (its files complete, exit status 0).
enum class EndReason { finished, signal, rule };

// How the generation loop ended.
struct RunOutcome {
    int stop_signal = 0;  // SIGINT, SIGTERM or SIGPIPE when stopped, 0 when every generation ran
    int generations_done = 0;
    EndReason reason = EndReason::finished;
    std::optional<StopRule> rule;  // when a stopping rule ended the run
};

// The signal number that asks the run to stop at the next generation boundary, or 0.
using StopQuery = std::function<int()>;

// A whole run: the first population (unless `run` was taken up from a saved state, whose last
// generation each sink then takes up), then generations until the settings' number is done,
// `stop` reports a signal, a sink asks to stop or one of `rules` is met. After each finished
// generation the best two rows are simulated again for the record, which goes to each sink in
// turn; at the end each sink is told how the run ended.
RunOutcome run_generations(Run& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                           const StoppingRules& rules = {}, const StopQuery& stop = {});

}  // namespace fuzzytune
