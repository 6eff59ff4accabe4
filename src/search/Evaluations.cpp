/*
 * Scores the points a search method asks for and keeps the evaluation count, the two best distinct
 * rows and the front. A point becomes a row in row_of_point, is scored by the attached scorer or,
 * without one, by Model_Pendulum, goes through counted, and returns to the method as a number
 * where lower is better. Points can also be scored ahead: start_recording, a trial run,
 * stop_recording and score_recorded, in that order, after which score_one answers from the stored
 * rows.
 */
#include "search/Evaluations.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "plant/Model_Pendulum.hpp"
#include "tuner/Ranking.hpp"
#include "fuzzy/Reorder.hpp"

namespace fuzzytune {

void BestTwo::offer(const ParameterSet& row, double standing) {
    if (count_ == 0) {
        best_ = row;
        best_standing_ = standing;
        count_ = 1;
        return;
    }
    // A repeat of the best row must not become the second, since the two kept rows have to differ.
    if (same_parameters(row, best_)) {
        return;
    }
    // The old best moves down to second. This holds even when the row repeats second_, as the two
    // then merely change places.
    if (ranks_before(row[kCostSlot], standing, best_[kCostSlot], best_standing_)) {
        second_ = best_;
        second_standing_ = best_standing_;
        best_ = row;
        best_standing_ = standing;
        count_ = 2;
        return;
    }
    // With one row kept, any different row takes the second place, however it ranks.
    if (count_ == 1) {
        second_ = row;
        second_standing_ = standing;
        count_ = 2;
        return;
    }
    if (!same_parameters(row, second_) &&
        ranks_before(row[kCostSlot], standing, second_[kCostSlot], second_standing_)) {
        second_ = row;
        second_standing_ = standing;
    }
}

void BestTwo::set_standings(double best, double second) {
    best_standing_ = best;
    second_standing_ = second;
}

// Standings are not restored here; judge_kept computes them again once a scorer is attached. The
// count is clamped to 0 ... 2, so -1 becomes 0 and 5 becomes 2.
void BestTwo::restore(const ParameterSet& best, const ParameterSet& second, int distinct) {
    best_ = best;
    second_ = second;
    count_ = distinct < 0 ? 0 : distinct > 2 ? 2 : distinct;
}

ParameterSet row_of_point(const double* point, const ControllerStructure& structure) {
    ParameterSet row{};
    for (int k = 0; k < structure.parameter_count(); ++k) {
        row[static_cast<std::size_t>(parameter_slot(k))] = point[k];
    }
    // Comes after the loop because ordering needs the parameters in their slots.
    structure.put_in_order(row);
    return row;
}

// Replaces NaN, and with finite set also infinity, by the worst value allowed, so that the method
// can still compare costs.
double search_cost(double cost, bool finite) {
    const double worst = finite ? std::numeric_limits<double>::max() : std::numeric_limits<double>::infinity();
    return std::isnan(cost) || cost > worst ? worst : cost;
}

// Puts rows with a negative standing below 1 and the others at 1 or more, so the first kind wins
// whatever its cost. A cost of 3 gives 3 / 4 = 0.75, while a standing of 0.5 gives 1.5.
double search_value(double cost, double standing) {
    if (!(standing < 0)) {
        return 1 + standing;
    }
    // Below 1 for every cost: c / (1 + c) rounds to 1 for a cost above about 2^53.
    const double below_one = std::nextafter(1.0, 0.0);
    return std::isfinite(cost) ? std::min(cost / (1 + cost), below_one) : below_one;
}

bool Evaluations::judged() const {
    return scorer_ != nullptr && scorer_->objective() != nullptr && !scorer_->objective()->requirements.empty();
}

void Evaluations::judge_kept() {
    if (!judged() || best_.distinct() == 0) {
        return;
    }
    // Scored on copies, of which just the standings go back. If one row is kept, the second is
    // scored too, but offer replaces its standing before reading it.
    PopulationStore kept(2);
    kept[0] = best_.best();
    kept[1] = best_.second();
    scorer_->score(kept, 0, 2);
    best_.set_standings(kept.standing(0), kept.standing(1));
}

void Evaluations::attach(Scorer* scorer) {
    scorer_ = scorer;
    const int count = objective_count();
    // A front that already has the right number of objectives is kept with its rows; replacing it
    // would lose them.
    if (count > 1 && front_.count() != count) {
        front_ = ParetoFront(count);
    }
}

int Evaluations::objective_count() const {
    const ScenarioObjective* objective = scorer_ != nullptr ? scorer_->objective() : nullptr;
    if (scorer_ == nullptr) {
        return trial_objectives_;
    }
    return objective != nullptr && !objective->objectives.empty() ? static_cast<int>(objective->objectives.size()) : 1;
}

// The observer runs last, so it sees the count, best rows and front with this row included.
void Evaluations::counted(const ParameterSet& row, double standing, const double* objectives) {
    ++count_;
    best_.offer(row, standing);
    // Until the front has a reference point, the values are also gathered here, front_.count()
    // numbers per row.
    if (objectives != nullptr && front_.reference().empty()) {
        first_values_.insert(first_values_.end(), objectives, objectives + front_.count());
    }
    if (objectives != nullptr && standing < 0) {
        front_.offer(row, objectives);
    }
    if (observer_) {
        observer_();
    }
}

// While recording, score_one stores its point and returns 0 without scoring or counting. Clearing
// the ahead count keeps rows of an earlier recording from being found.
void Evaluations::start_recording() {
    recording_ = true;
    recorded_batch_ = false;
    ahead_points_.clear();
    ahead_count_ = 0;
    ahead_next_ = 0;
}

std::size_t Evaluations::stop_recording() {
    recording_ = false;
    // Batches do not look among the rows scored ahead, so the points are dropped and 0 is
    // returned.
    if (recorded_batch_) {
        ahead_points_.clear();
    }
    return ahead_points_.size() / static_cast<std::size_t>(structure_->parameter_count());
}

void Evaluations::score_recorded() {
    const std::size_t dimension = static_cast<std::size_t>(structure_->parameter_count());
    const std::size_t count = ahead_points_.size() / dimension;
    if (scorer_ == nullptr || count == 0) {
        return;
    }
    const int rows = static_cast<int>(count);
    // The store grows but never shrinks and may hold more rows than were recorded; ahead_count_
    // limits the lookup to the valid ones.
    if (!ahead_ || ahead_->size() < rows) {
        ahead_ = std::make_unique<PopulationStore>(rows);
    }
    for (int r = 0; r < rows; ++r) {
        (*ahead_)[r] = row_of_point(ahead_points_.data() + static_cast<std::size_t>(r) * dimension, *structure_);
    }
    scorer_->score(*ahead_, 0, rows);
    ahead_count_ = count;
    ahead_next_ = 0;
}

// Looks for the exact bits of the point, beginning after the last hit, so requests in the recorded
// order match at the first comparison. After a hit on the last of 5 points, ahead_next_ is 5 and
// wraps to 0. A miss costs a full pass and the point is then scored normally.
const ParameterSet* Evaluations::scored_ahead(const double* point) {
    const std::size_t dimension = static_cast<std::size_t>(structure_->parameter_count());
    const std::size_t bytes = dimension * sizeof(double);
    for (std::size_t k = 0; k < ahead_count_; ++k) {
        const std::size_t i = (ahead_next_ + k) % ahead_count_;
        if (std::memcmp(ahead_points_.data() + i * dimension, point, bytes) == 0) {
            ahead_next_ = i + 1;
            return &(*ahead_)[static_cast<int>(i)];
        }
    }
    return nullptr;
}

double Evaluations::score_one(const double* point) {
    if (recording_) {
        ahead_points_.insert(ahead_points_.end(), point, point + structure_->parameter_count());
        return 0;
    }
    if (const ParameterSet* ahead = scored_ahead(point)) {
        const ParameterSet row = *ahead;
        if (ahead_->has_standing()) {
            // The distance from the store's first row is the row's index.
            const double standing = ahead_->standing(static_cast<int>(ahead - ahead_->data()));
            counted(row, standing);
            return search_value(row[kCostSlot], standing);
        }
        counted(row, kMeetsAll);
        return search_cost(row[kCostSlot]);
    }
    // The standing comes from a scored store, so the point goes through as a batch of one, which
    // also counts it. This cannot loop back: judged needs a scorer, and score_batch calls
    // score_one just when there is none.
    if (judged()) {
        double value = 0;
        score_batch(point, 1, &value);
        return value;
    }
    ParameterSet row = row_of_point(point, *structure_);
    // Over a scenario set the row's pairs are shared among the scorer's threads.
    row[kCostSlot] = scorer_ != nullptr && scorer_->objective() != nullptr
                         ? scorer_->score_row(row)
                         : Model_Pendulum(row, nullptr, structure_->kind());
    counted(row, kMeetsAll);
    return search_cost(row[kCostSlot], finite_costs_);
}

// Expects count points laid end to end and fills count times objective_count values, row by row.
void Evaluations::score_batch(const double* points, std::size_t count, double* costs) {
    if (count == 0) {
        return;
    }
    const int objectives = objective_count();
    if (recording_) {
        recorded_batch_ = true;
        std::fill(costs, costs + count * static_cast<std::size_t>(objectives), 0.0);
        return;
    }
    const std::size_t dimension = static_cast<std::size_t>(structure_->parameter_count());
    if (scorer_ == nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            // Without a scorer there is one cost per point, repeated for each objective: with 2
            // objectives, point 1 fills costs[2] and costs[3].
            const double cost = score_one(points + i * dimension);
            const std::size_t each = static_cast<std::size_t>(objectives);
            std::fill(costs + i * each, costs + (i + 1) * each, cost);
        }
        return;
    }
    const int rows = static_cast<int>(count);
    if (!batch_ || batch_->size() < rows) {
        batch_ = std::make_unique<PopulationStore>(rows);
    }
    PopulationStore& store = *batch_;
    for (int r = 0; r < rows; ++r) {
        store[r] = row_of_point(points + static_cast<std::size_t>(r) * dimension, *structure_);
    }
    // The store may be larger than this batch, so the range ends at rows.
    scorer_->score(store, 0, rows);
    // Counted after the whole batch, in batch order, so that the observer and the best rows
    // see the same sequence on every thread count.
    const bool standing = judged();
    // The objective count in the loop conditions lets just one of these two loops run.
    for (int r = 0; r < rows && objectives > 1; ++r) {
        const double kept = standing ? store.standing(r) : kMeetsAll;
        const double* values = store.objectives(r);
        for (int k = 0; k < objectives; ++k) {
            // One standing applies to all values of a row, so a row failing its requirements is at
            // 1 or more in each objective. With 3 objectives, row 2 and k = 1 go to costs[7].
            costs[static_cast<std::size_t>(r) * objectives + k] =
                standing ? search_value(values[k], kept) : search_cost(values[k], finite_costs_);
        }
        counted(store[r], kept, values);
    }
    for (int r = 0; r < rows && objectives == 1; ++r) {
        if (standing) {
            costs[r] = search_value(store[r][kCostSlot], store.standing(r));
            counted(store[r], store.standing(r));
        } else {
            costs[r] = search_cost(store[r][kCostSlot], finite_costs_);
            counted(store[r], kMeetsAll);
        }
    }
}

}  // namespace fuzzytune
