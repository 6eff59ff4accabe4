#include "app/Evaluate.hpp"

#include <cmath>

#include "app/StopSignals.hpp"

#include "io/controller/ControllerDocument.hpp"
#include "io/controller/FrontFile.hpp"
#include "io/export/ExportSink.hpp"
#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "io/files/OutputPaths.hpp"
#include "base/FixedFormat.hpp"
#include "io/files/ReplaceFile.hpp"
#include "base/ShortestFormat.hpp"
#include "base/StandardOutput.hpp"
#include "io/console/AssessmentText.hpp"
#include "io/picture/AssessmentPicture.hpp"
#include "io/picture/RunPicture.hpp"
#include "io/requirement/RequirementText.hpp"
#include "io/requirement/VerdictText.hpp"
#include "io/scenario/AssessmentReport.hpp"
#include "io/scenario/ScenarioSet.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "io/text/TraceFile.hpp"
#include "plant/Assessment.hpp"
#include "plant/Model_Pendulum.hpp"
#include "app/OptionTable.hpp"
#include "app/OutputTable.hpp"
#include "plant/ScenarioObjective.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune {

namespace {
// A scenario of 5 s takes some 10 us in a lane-full of sixteen: a thread with a lane-full of
// them works some 150 us, well beyond its start.
constexpr std::size_t kScenariosPerThread = 16;

void written_or_fail(const std::string& what, const MaybeFailure& failure) {
    if (failure) {
        throw failure->within(what);
    }
}

std::string picture_title(const ControllerDocument& document, double cost, const char* what = "controller") {
    std::string title = std::string("fuzzytune: ") + what + ", cost " + format_fixed(cost);
    if (document.seed) {
        title += ", seed " + std::to_string(*document.seed);
    }
    if (document.generation) {
        title += ", generation " + std::to_string(*document.generation);
    }
    return title;
}

// The band and force limit an assessment uses: the options given, else what the controller
// file's training records, else the metrics' default band and each scenario's own limit.
struct AssessmentLimits {
    double band = kDefaultBand;
    std::optional<double> force_limit;
    std::string note;  // which of them came from where; empty when nothing is recorded or given
};

AssessmentLimits assessment_limits(const Request& request, const ControllerDocument& document) {
    AssessmentLimits limits;
    const TrainingPlan* recorded = document.training && document.training->scores_set() ? &*document.training : nullptr;
    if (recorded == nullptr && !request.scoring.force_limit) {
        limits.band = request.assessment.band.value_or(kDefaultBand);
        return limits;
    }
    std::string band_from = "the default";
    if (request.assessment.band) {
        limits.band = *request.assessment.band;
        band_from = "--band";
    } else if (recorded != nullptr) {
        limits.band = recorded->weights.band;
        band_from = "the controller file";
    }
    std::string limit_from = "each scenario's own";
    if (request.scoring.force_limit) {
        limits.force_limit = request.scoring.force_limit;
        limit_from = "--force-limit";
    } else if (recorded != nullptr && recorded->force_limit) {
        limits.force_limit = recorded->force_limit;
        limit_from = "the controller file";
    }
    limits.note = "band " + format_shortest(limits.band) + " rad (" + band_from + "), force limit " +
                  (limits.force_limit ? format_shortest(*limits.force_limit) + " N (" + limit_from + ")" : limit_from) +
                  "\n";
    return limits;
}

// The controller --evaluate names: a controller file, entry K of a front file named FILE#K,
// or with --pick K entry K of the front file named.
ControllerDocument evaluated_controller(const Request& request) {
    const std::string& path = request.input.path;
    if (request.pick) {
        return read_front_entry(path, *request.pick);
    }
    if (const auto entry = front_entry_name(path)) {
        return read_front_entry(entry->first, entry->second);
    }
    return read_controller_file(path);
}

// The file --evaluate reads, which no output may be.
std::string evaluated_file(const Request& request) {
    const auto entry = request.pick ? std::nullopt : front_entry_name(request.input.path);
    return entry ? entry->first : request.input.path;
}

// A controller of a multi-objective run: its objectives' values, as the run measured them.
std::string objectives_line(const ControllerDocument& document) {
    const TrainingPlan& training = *document.training;
    const std::vector<double> values = objective_values(document.row, training.objective(), document.structure->kind());
    std::string text = "objectives:";
    for (std::size_t k = 0; k < values.size(); ++k) {
        text += " " + training.objectives[k].text + " " + format_shortest(values[k]);
    }
    return text + "\n";
}
}  // namespace

int evaluate(const Request& request, std::FILE* out) {
    const Outputs& outputs = request.outputs;
    // The controller read counts too: an output over it would destroy what was evaluated.
    std::vector<NamedPath> paths{
        {"standard output", "", 1}, {"standard error", "", 2}, {request.input.option, evaluated_file(request)}};
    const std::vector<NamedPath> given = given_output_paths(outputs, kModeEvaluate);
    paths.insert(paths.end(), given.begin(), given.end());
    const AssessmentRequest& assessing = request.assessment;
    const bool assess_set = !assessing.scenarios.empty();
    if (assess_set && !names_builtin_set(assessing.scenarios)) {
        paths.push_back({"--scenarios", assessing.scenarios});
    }
    if (requirement_file(request.require)) {
        paths.push_back({"--require", request.require});
    }
    check_distinct_outputs(paths);
    check_output_paths(outputs, kModeEvaluate);
    ControllerDocument document = evaluated_controller(request);
    for (const OutputRow& row : output_table()) {
        // Input that an export asked for cannot state: refused before anything is written.
        if (row.format != nullptr && output_file(outputs, row).given()) {
            if (const std::string fault = export_fault(export_format_of(row, outputs), document); !fault.empty()) {
                throw Failure(kExitUsage, "controller file '" + request.input.path + "' cannot be exported: " + fault);
            }
        }
    }
    const ControllerKind kind = document.structure->kind();
    if (request.scoring.force_limit && !assess_set) {
        throw Failure(kExitUsage, "option --force-limit needs --scenarios with --evaluate");
    }
    const AssessmentLimits limits = assessment_limits(request, document);
    const std::vector<Scenario> scenarios =
        assess_set ? training_scenarios(assessing.scenarios, limits.force_limit) : std::vector<Scenario>{};
    // --require needs --scenarios: the verdict is over the assessment.
    const RequirementList requirements =
        request.require.empty() ? RequirementList{} : read_requirements(request.require, "--require");

    Trajectory angles{};
    const double cost = Model_Pendulum(document.row, &angles, kind);
    const PreparedController controller(document.row, kind);
    // The scenarios are shared among at most one thread per kScenariosPerThread of them.
    Scorer threads(request.threads);
    const int parts = static_cast<int>((scenarios.size() + kScenariosPerThread - 1) / kScenariosPerThread);
    const InParts in_parts = [&](const std::function<void(int, int)>& job) { threads.run_parts(job, parts); };
    Assessment assessment;
    Verdict verdict;
    const StatedVerdict stated{requirements, verdict};
    const StatedVerdict* judged = requirements.empty() ? nullptr : &stated;
    if (assess_set) {
        assessment = assess(document.row, scenarios, limits.band, in_parts, kind);
        print_or_fail(out, assessment_text(scenarios, assessment) + limits.note, "assessment");
        if (judged != nullptr) {
            verdict = judge(requirements_of(requirements), assessment.metrics);
            std::string text = "\n";
            for (const std::string& line : verdict_lines(requirements, verdict, scenarios)) {
                text += line + "\n";
            }
            print_or_fail(out, text, "verdict");
        }
    } else if (document.training && document.training->scores_set()) {
        // A controller tuned over a set: the cost its run reported, the aggregate over that set.
        print_or_fail(out, format_fixed(objective_cost(document.row, document.training->objective(), kind)) + "\n", "cost");
        if (!document.training->objectives.empty()) {
            print_or_fail(out, objectives_line(document), "objectives");
        }
    } else {
        print_or_fail(out, format_fixed(cost) + "\n", "cost");
    }
    if (request.output_at) {
        const auto [e, de] = *request.output_at;
        print_or_fail(out,
                      "output at error " + format_shortest(e) + " rad, error rate " + format_shortest(de) +
                          " rad/s: " + format_shortest(controller.output(e, de)) + "\n",
                      "output");
    }
    // No boundary to stop at: a stop signal ends the evaluation at once, without leaving the
    // temporary file of the output being written.
    const EndingSignals signals;
    if (outputs.trace.given()) {
        written_or_fail("trace file", write_trajectory_file(outputs.trace.path, angles));
    }
    if (outputs.picture.given()) {
        std::string title = picture_title(document, cost, "assessment, nominal run");
        if (judged != nullptr) {
            title += "; " + verdict_headline(verdict);
        }
        const std::string picture =
            assess_set ? render_assessment_picture(document.row, scenarios, assessment, title, in_parts, kind)
                       : render_controller_picture(document.row, angles, picture_title(document, cost), kind);
        written_or_fail("plot file", replace_file(outputs.picture.path, picture));
    }
    if (outputs.report.given()) {
        const double stored = document.row[kCostSlot];
        const ReportSource source{assessing.scenarios, request.input.path,
                                  std::isnan(stored) ? std::nullopt : std::optional<double>(stored),
                                  document.seed, document.generation,
                                  document.method ? document.method : document.settings ? std::optional<std::string>("ga")
                                                                                        : std::nullopt};
        written_or_fail("report file", write_assessment_report(outputs.report.path, scenarios, assessment, judged, source));
    }
    if (outputs.trace_csv.given()) {
        written_or_fail("step trace file", write_scenario_trace(outputs.trace_csv.path, controller, scenarios));
    }
    // An export's comment gives the cost just simulated, also for a file without one.
    document.row[kCostSlot] = cost;
    for (const OutputRow& row : output_table()) {
        if (row.format != nullptr && output_file(outputs, row).given()) {
            write_export(export_format_of(row, outputs), output_file(outputs, row).path, document);
        }
    }
    return request.check && !verdict.all_met() ? kExitUnmet : kExitOk;
}

}  // namespace fuzzytune
