#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzzy/ControllerStructure.hpp"
#include "app/GivenAnswers.hpp"
#include "io/export/ExportFormat.hpp"
#include "plant/ScoreAggregate.hpp"
#include "search/Methods.hpp"
#include "tuner/DrawRanges.hpp"
#include "tuner/StoppingRules.hpp"

namespace fuzzytune {

// What the program is asked to do.
enum class Action { tune, resume, evaluate, compare, help, version, help_method, help_controller };

// A file named on the command line, with the option that named it, which messages about
// the file use. An empty path: not given.
struct NamedFile {
    std::string option;
    std::string path;

    bool given() const { return !path.empty(); }
};

// The output files the options name; app/OutputTable.hpp says which option each is and what
// reads it.
struct Outputs {
    NamedFile trace;       // always set for a run; an evaluation writes one only when asked
    NamedFile picture;
    NamedFile best;
    NamedFile front;       // a multi-objective run's front
    NamedFile checkpoint;  // a resumed run's own file unless another is named
    std::vector<NamedFile> exports = std::vector<NamedFile>(export_formats().size());  // by export_formats()
    NamedFile summary;     // appended to, one line per run
    NamedFile stats;       // a line of the population's statistics per generation
    NamedFile report;      // an assessment's metrics, .json or .csv
    NamedFile trace_csv;   // an assessment's steps
    double checkpoint_every = 10.0;  // seconds between checkpoints; 0: after every generation
    const ExportFormat* c_export = nullptr;  // --c-type's C export; nullptr: the list's
};

// An evaluation over a set of scenarios instead of the single run.
struct AssessmentRequest {
    std::string scenarios;        // a set's name or a scenario file; empty: no assessment
    std::optional<double> band;   // rad; the metrics' default when absent
};

// How a tuning run scores each scenario of its set and takes them together; the options
// given only. With any of them, or --scenarios, the rows are scored over a set.
struct ScoringRequest {
    std::optional<double> effort_weight;
    std::optional<double> settle_weight;
    std::optional<Aggregate> aggregate;
    std::optional<double> force_limit;
    std::string objectives;  // --objectives' text; empty: one cost

    bool any() const { return effort_weight || settle_weight || aggregate || force_limit || !objectives.empty(); }
};

// The command line resolved: every default applied, every combination checked.
struct Request {
    Action action = Action::tune;
    NamedFile input;  // the checkpoint to resume, the controller to evaluate or the summary to compare
    NamedFile start;  // a controller the first population of the built-in GA holds
    std::optional<std::uint32_t> seed;  // the calendar time when absent
    GivenAnswers answers;
    MethodChoice method;      // the built-in GA unless --method names another
    std::string help_method;  // the method whose parameters --help-method lists
    Outputs outputs;
    AssessmentRequest assessment;  // in a tuning run: the training set and its band
    ScoringRequest scoring;
    std::optional<SearchBox> bounds;  // a library method's box
    int bounds_count = 0;             // the half-widths --bounds was given
    std::string bounds_text;          // as given
    const ControllerStructure* controller = nullptr;  // --controller; null: the default
    std::optional<std::pair<double, double>> output_at;  // an evaluation prints the output at (error, rate)
    StoppingRules stopping;
    std::string require;  // --require's value (a file or the requirements' text); empty: none
    bool check = false;   // an evaluation's exit status says whether every requirement holds
    std::optional<long> pick;  // an evaluation takes this entry of the front file it reads
    int threads = 0;  // 0: one per CPU the process may use
    bool quiet = false;            // only the final generation's block
    std::optional<bool> progress;  // forced on or off; otherwise by the terminals
};

}  // namespace fuzzytune
