#include "tuner/TuningRun.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "tuner/Crossover.hpp"
#include "tuner/Draw.hpp"
#include "tuner/Mutation.hpp"

namespace fuzzytune {

TuningRun::TuningRun(const Settings& settings)
    : settings_(settings), blocks_(settings), pop_(settings.pop_size), wheel_(blocks_.half) {
    // Everything is taken now, before the first row is scored, so that memory running short
    // shows before any output does.
    rank_scratch_.keys.resize(static_cast<std::size_t>(settings.pop_size));
    rank_scratch_.order.reserve(static_cast<std::size_t>(settings.pop_size));
    rank_scratch_.spare.reserve(static_cast<std::size_t>(settings.pop_size));
    rank_scratch_.others.reserve(static_cast<std::size_t>(settings.pop_size));
    if (settings.pop_size <= kMaxCopiedRows) {
        rank_scratch_.rows.resize(static_cast<std::size_t>(settings.pop_size));
    }
    best_costs_.reserve(static_cast<std::size_t>(std::max(0, settings.iteration)));
}

void TuningRun::prepare_standing(Scorer& scorer) {
    const ScenarioObjective* objective = scorer.objective();
    if (objective == nullptr || objective->requirements.empty() || pop_.has_standing()) {
        return;
    }
    pop_.keep_standing();
    if (started_) {
        simulation_steps_ += scorer.score(pop_, 0, blocks_.first_written());
    }
}

void TuningRun::start(std::uint32_t seed, Scorer& scorer) {
    prepare_standing(scorer);
    seed_ = seed;
    random_.seed(seed);
    for (int row = 0; row < blocks_.half; ++row) {
        draw_ascending(pop_[row], random_);
    }
    if (start_row_) {
        // After the draws, so that every other row and the random source are as without it.
        std::copy(start_row_->begin(), start_row_->begin() + kBreakpointCount, pop_[blocks_.half - 1].begin());
    }
    simulation_steps_ += scorer.score(pop_, 0, blocks_.half);
    mutation_step_ = -1.0;
    started_ = true;
}

void TuningRun::restore(std::uint32_t seed, std::uint32_t random_state, double mutation_step,
                        const std::vector<double>& best_costs) {
    seed_ = seed;
    random_.set_state(random_state);
    mutation_step_ = mutation_step;
    best_costs_.assign(best_costs.begin(), best_costs.end());  // keeps the room reserved for the run
    started_ = true;
}

void TuningRun::restore(const SavedRun& saved) {
    restore(saved.seed, saved.random_state, saved.mutation_step, saved.best_costs);
}

SavedRun TuningRun::saved() const {
    SavedRun state;
    state.settings = settings_;
    state.seed = seed_;
    state.best_costs = best_costs_;
    state.random_state = random_.state();
    state.mutation_step = mutation_step_;
    state.rows = &pop_[0];
    state.row_count = static_cast<std::size_t>(pop_.size());
    return state;
}

void TuningRun::evolve(Scorer& scorer, const GenerationFinished& finished) {
    prepare_standing(scorer);
    do {
        advance(scorer);
    } while (finished());
}

std::vector<double> TuningRun::population_costs() const {
    std::vector<double> costs;
    costs.reserve(static_cast<std::size_t>(settings().pop_size));
    for (int row = 0; row < settings().pop_size; ++row) {
        costs.push_back(pop_[row][kCostSlot]);
    }
    return costs;
}

long long TuningRun::evaluations() const {
    return blocks_.half + static_cast<long long>(generations_done()) * rows_per_generation();
}

double TuningRun::stop_threshold() const {
    // The parents are rows 0 ... half - 1 and come first in the stable ranking, so a new row
    // whose cost is not below every parent's worst cost T ranks behind all of them. Running
    // costs only grow (or turn NaN), so once one reaches T the row is out of the parent block
    // for good, and rows beyond it are rewritten before anything reads them again. Row 1 is
    // printed with its stored cost, hence at least two parents; and no block may begin inside
    // the parent block.
    // Ranked feasibility first, a row's cost alone does not place it.
    if (!early_stop_ || pop_.has_standing() || blocks_.half < 2 || blocks_.first_written() < blocks_.half) {
        return kNoStop;
    }
    double worst = pop_[0][kCostSlot];
    for (int row = 1; row < blocks_.half; ++row) {
        if (cost_before(worst, pop_[row][kCostSlot])) {
            worst = pop_[row][kCostSlot];
        }
    }
    return std::isfinite(worst) ? worst : kNoStop;
}

void TuningRun::rank(Scorer& scorer) {
    const int n = pop_.size();
    // The costs and rows were last written by the scoring threads, so reading the costs and
    // moving the rows, most of the work for a large population, is shared among the threads
    // (through the copy of the rows). Everything else is done here.
    const bool in_parts = !rank_scratch_.rows.empty() && scorer.threads() > 1 && n >= kMinRowsToRankInParts;
    // f(first, last) over rows 0 ... n - 1: in one part a thread, or at once here.
    const auto over_rows = [&](const auto& f) {
        if (!in_parts) {
            f(0, n);
            return;
        }
        scorer.run_parts([&](int part, int parts) {
            f(static_cast<int>(static_cast<long long>(n) * part / parts),
              static_cast<int>(static_cast<long long>(n) * (part + 1) / parts));
        });
    };
    rank_scratch_.feasibility_first = pop_.has_standing();
    if (rank_scratch_.feasibility_first) {
        rank_scratch_.high.resize(static_cast<std::size_t>(n));
        rank_scratch_.standing.resize(static_cast<std::size_t>(n));
    }
    over_rows([&](int first, int last) { rank_keys(pop_, rank_scratch_, first, last); });
    // Rows beyond the parent block are rewritten before they are read again, except row 1,
    // which the report prints; the rows before the first written one are still in the order
    // the last ranking left.
    rank_order(rank_scratch_, n, std::max(2, blocks_.half), blocks_.first_written());
    if (!in_parts) {
        place_ranked_rows(pop_, rank_scratch_);
        return;
    }
    over_rows([&](int first, int last) { copy_ranked_rows(pop_, rank_scratch_, first, last); });
    over_rows([&](int first, int last) { copy_back_ranked_rows(pop_, rank_scratch_, first, last); });
}

void TuningRun::advance(Scorer& scorer) {
    wheel_.update(pop_);
    // Building reads no costs, and the rows are written in order from first_written() on, each
    // once (the odd offspring block's overflow row is held back until the mutants rewrite it):
    // the scoring threads take each row as soon as it is final, while the next ones are drawn.
    scorer.begin(pop_, blocks_.first_written(), blocks_.pop_size, stop_threshold());
    const std::function<void(int)> written = [&scorer](int end) { scorer.publish(end); };
    fill_offspring(pop_, blocks_, wheel_, random_, written);
    fill_mutants(pop_, blocks_, mutation_step_, random_, written);
    for (int row = blocks_.immigrant_begin; row < blocks_.pop_size; ++row) {
        draw_immigrant(pop_[row], random_);
        scorer.publish(row + 1);
    }
    simulation_steps_ += scorer.finish();
    rank(scorer);
    best_costs_.push_back(pop_[0][kCostSlot]);
}

}  // namespace fuzzytune
