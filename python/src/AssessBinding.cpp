// fuzzytune.assess() and fuzzytune.Assessment: a controller's metrics on each scenario of a
// set, their summary, and a verdict against requirements.
#include <algorithm>
#include <cmath>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Arguments.hpp"
#include "Bindings.hpp"
#include "Errors.hpp"
#include "ScenarioArguments.hpp"
#include "base/ShortestFormat.hpp"
#include "io/console/AssessmentText.hpp"
#include "io/scenario/AssessmentReport.hpp"
#include "io/requirement/RequirementText.hpp"
#include "io/requirement/VerdictText.hpp"
#include "io/scenario/MetricColumns.hpp"
#include "plant/Assessment.hpp"
#include "plant/Requirement.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
// What Python holds as an Assessment. It shares ownership of the controller and the set, so both
// live as long as the result does. The verdict is filled only when there are requirements, so
// readers test requirements before they use it.
struct AssessmentResult {
    ControllerPointer controller;
    ScenarioSetPointer set;
    Assessment assessment;
    RequirementList requirements;  // empty: no verdict
    Verdict verdict;

    // Copies the requirements and the verdict into stated_ on each call and returns a pointer into
    // it, or null without requirements. The pointer holds while this result lives and until the
    // next call, so it is meant to be used at once, as the report functions below are given it.
    const StatedVerdict* stated() const {
        static_assert(sizeof(StatedVerdict) > 0);
        stated_.emplace(StatedVerdict{requirements, verdict});
        return requirements.empty() ? nullptr : &*stated_;
    }
    // What the report records of where the controller and the set came from, as --evaluate's.
    ReportSource source() const {
        const ControllerDocument& d = controller->document;
        const double stored = d.row[kCostSlot];
        // A cost that is not a number becomes an absent one. For the method, a recorded name wins;
        // without one, recorded settings mean the built-in "ga"; with neither, the method stays
        // unknown.
        return ReportSource{set->text, controller->path, std::isnan(stored) ? std::nullopt : std::optional<double>(stored),
                            d.seed, d.generation,
                            d.method ? d.method : d.settings ? std::optional<std::string>("ga") : std::nullopt};
    }

private:
    mutable std::optional<StatedVerdict> stated_;
};

py::dict summary_dict(const AssessmentSummary& s) {
    py::dict d;
    d["count"] = s.count;
    d["settled"] = s.settled;
    d["fell"] = s.fell;
    // Pointers into `s`, so the four spreads share one loop and none is copied. The names here
    // become the keys Python sees.
    const std::pair<const char*, const Spread*> spreads[] = {
        {"cost", &s.cost}, {"residual", &s.residual}, {"settling_time", &s.settling_time}, {"peak_force", &s.peak_force}};
    for (const auto& [name, spread] : spreads) {
        d[name] = py::dict(py::arg("median") = spread->median, py::arg("p95") = spread->p95,
                           py::arg("worst") = spread->worst);
    }
    return d;
}

// `require` as --require takes it: requirements in text or a file of them; or a sequence of
// requirements, one a string.
RequirementList requirements_argument(const py::handle& require) {
    // Strings are tested before sequences because a Python str is a sequence too: 'fell.count = 0'
    // would otherwise be taken letter by letter as fourteen requirements.
    if (py::isinstance<py::str>(require) || py::hasattr(require, "__fspath__")) {
        const std::string value = path_argument(require, "assess()");
        // A value that names a requirement file is read under reading(), which is given the path;
        // other text goes straight to the same parser.
        return requirement_file(value) ? reading(value, [&] { return read_requirements(value, "require"); })
                                       : read_requirements(value, "require");
    }
    if (py::isinstance<py::sequence>(require)) {
        std::string text;
        for (const py::handle item : require) {
            if (!py::isinstance<py::str>(item)) {
                throw py::type_error("assess(): a requirement is a string such as 'settling_time.p99 <= 0.5', got " +
                                     type_name(item));
            }
            // Each item becomes a line of its own: ['fell.count = 0', 'peak_force.max <= 150'] is
            // parsed as one text of two lines, so the parser sees the whole list at once.
            text += (text.empty() ? "" : "\n") + item.cast<std::string>();
        }
        return parse_requirements(text, "require", true);
    }
    throw py::type_error("assess(): require takes requirements as --require does, such as "
                         "'fell.count = 0, peak_force.max <= 150', or a list of them, got " + type_name(require));
}

py::object verdict_dict(const AssessmentResult& r) {
    // None, rather than a verdict that passed, tells Python that nothing was required.
    if (r.requirements.empty()) {
        return py::none();
    }
    py::list checks;
    for (std::size_t i = 0; i < r.requirements.size(); ++i) {
        // Requirement and result are paired by index, which rests on judge() having been given
        // this same list in this same order.
        const RequirementResult& result = r.verdict.results[i];
        // A negative worst means that no scenario can be named and becomes None; 0 is a real
        // index, the first scenario, and stays a number.
        checks.append(py::dict(py::arg("requirement") = r.requirements[i].text, py::arg("value") = result.value,
                               py::arg("met") = result.met, py::arg("violation") = result.violation,
                               py::arg("worst") = result.worst < 0 ? py::object(py::none()) : py::int_(result.worst)));
    }
    py::list lines;
    for (const std::string& line : verdict_lines(r.requirements, r.verdict, r.set->scenarios)) {
        lines.append(line);
    }
    return py::dict(py::arg("passed") = r.verdict.all_met(), py::arg("met") = r.verdict.met,
                    py::arg("checks") = checks, py::arg("lines") = lines);
}

// One record a scenario, a field a metric column: verdicts as booleans, numbers as doubles
// (an absent settling time as not a number).
py::array metrics_array(const Assessment& a) {
    py::list fields;
    for (const MetricColumn& column : metric_columns()) {
        // The member type held by the column's variant decides the field's type: a bool member
        // gives "?", while a double or an optional double gives "f8".
        const bool verdict = std::holds_alternative<bool ScenarioMetrics::*>(column.field);
        fields.append(py::make_tuple(column.name, verdict ? "?" : "f8"));
    }
    const py::module_ numpy = py::module_::import("numpy");
    // One record a scenario, zeroed and then filled column by column. Record k belongs to the k-th
    // scenario in every column, since each pass walks a.metrics in the same order.
    py::array records = numpy.attr("zeros")(a.metrics.size(), numpy.attr("dtype")(fields));
    for (const MetricColumn& column : metric_columns()) {
        py::list values;
        for (const ScenarioMetrics& m : a.metrics) {
            const MetricValue value = metric_value(column, m);
            // Tried in turn: bool, then optional double, and what is left must be a double. A
            // further type in MetricValue would make std::get throw here, so it needs a branch of
            // its own, and a field type above.
            if (const bool* verdict = std::get_if<bool>(&value)) {
                values.append(py::bool_(*verdict));
            } else if (const auto* maybe = std::get_if<std::optional<double>>(&value)) {
                values.append(py::float_(maybe->value_or(std::nan(""))));
            } else {
                values.append(py::float_(std::get<double>(value)));
            }
        }
        // Assigning to a field by name writes into the records in place and converts the list to
        // the field's type.
        records[py::str(column.name)] = values;
    }
    return records;
}

// The docstring of Assessment.metrics, naming the columns of the table.
const char* metrics_doc() {
    // Built once and kept until the program ends, so the pointer returned from it stays valid.
    static const std::string doc = [] {
        std::string names;
        for (const MetricColumn& column : metric_columns()) {
            names += (names.empty() ? "" : ", ") + std::string(column.name);
        }
        return "A numpy structured array, a record a scenario, with the report's columns (" + names +
               "); a settling time of none is nan.";
    }();
    return doc.c_str();
}

// The scenarios an assessment's thread takes at the least, as --evaluate shares them.
constexpr long kScenariosPerThread = 16;

// Falling is tested first, so a scenario flagged both fell and settled reads "fell".
const char* verdict_text(const ScenarioMetrics& m) { return m.fell ? "fell" : m.settled ? "settled" : "not settled"; }
}  // namespace

// Registers the class before the function that returns it. The properties that build lists, dicts
// or arrays do so anew at each access, so changing one in Python leaves the assessment as it was,
// and code that reads one in a loop should keep it in a variable.
void bind_assess(py::module_& module) {
    py::class_<AssessmentResult>(module, "Assessment", "What assess() found: the metrics per scenario, their summary and the verdict.")
        .def_property_readonly(
            "names",
            [](const AssessmentResult& r) {
                py::list names;
                for (const Scenario& s : r.set->scenarios) {
                    names.append(s.name);
                }
                return names;
            },
            "The scenarios' names, in the set's order.")
        .def_property_readonly(
            "metrics", [](const AssessmentResult& r) { return metrics_array(r.assessment); }, metrics_doc())
        .def_property_readonly(
            "verdicts",
            [](const AssessmentResult& r) {
                py::list verdicts;
                for (const ScenarioMetrics& m : r.assessment.metrics) {
                    verdicts.append(verdict_text(m));
                }
                return verdicts;
            },
            "Each scenario's verdict: 'settled', 'not settled' or 'fell'.")
        .def_property_readonly(
            "summary", [](const AssessmentResult& r) { return summary_dict(r.assessment.summary); },
            "Counts, and the median, 95th percentile and worst of cost, residual, settling_time and peak_force "
            "(by nearest rank; no settling counts as inf).")
        .def_property_readonly(
            "verdict", &verdict_dict,
            "None without requirements; else {'passed', 'met' (how many), 'checks': [{'requirement', 'value', 'met', "
            "'violation', 'worst' (the worst scenario's index, or None)}], 'lines' (as --evaluate prints them)}.")
        .def_property_readonly(
            "band", [](const AssessmentResult& r) { return r.assessment.band; }, "The settling band (rad).")
        .def_readonly("scenarios", &AssessmentResult::set)
        .def(
            "to_json",
            [](const AssessmentResult& r) {
                // Only the JSON report is given the source; the CSV one below takes just the
                // scenarios, the metrics and the verdict.
                return assessment_json(r.set->scenarios, r.assessment, r.stated(), r.source());
            },
            "The report as --report FILE.json writes it.")
        .def(
            "to_csv",
            [](const AssessmentResult& r) { return assessment_csv(r.set->scenarios, r.assessment, r.stated()); },
            "The report as --report FILE.csv writes it.")
        .def(
            "text",
            [](const AssessmentResult& r) {
                std::string text = assessment_text(r.set->scenarios, r.assessment);
                // Without requirements the text ends with the assessment itself; with them a line
                // break comes first and then each verdict line with its own.
                if (!r.requirements.empty()) {
                    text += "\n";
                    for (const std::string& line : verdict_lines(r.requirements, r.verdict, r.set->scenarios)) {
                        text += line + "\n";
                    }
                }
                return text;
            },
            "The account --evaluate FILE --scenarios SET prints, with the verdict's lines.")
        .def("__repr__", [](const AssessmentResult& r) {
            return "<fuzzytune.Assessment " + assessment_headline(r.assessment) + ">";
        });

    module.def(
        "assess",
        [](const py::handle& controller, const py::handle& scenarios, double band, const py::handle& require) {
            // Written as !(band > 0) because every comparison with not-a-number is false: nan is
            // refused here, where band <= 0 would let it through. isfinite then refuses inf.
            if (!(band > 0) || !std::isfinite(band)) {
                throw py::value_error("assess(): band needs a finite number above 0, got " + format_shortest(band));
            }
            AssessmentResult result;
            // All arguments are converted while the interpreter's lock is still held, since that
            // touches Python objects. The order also decides which fault is reported when several
            // arguments are bad: controller, then scenarios, then requirements.
            result.controller = controller_argument(controller, "assess()");
            result.set = scenario_set_argument(scenarios, "assess()");
            if (!require.is_none()) {
                result.requirements = requirements_argument(require);
            }
            {
                // Down to the closing brace no Python object may be touched; assess() and judge()
                // get only C++ data. Locals go in reverse order, so the Scorer is gone before the
                // lock is taken back, also when an exception leaves the block.
                const py::gil_scoped_release unlocked;
                Scorer threads(0);
                const auto count = static_cast<long>(result.set->scenarios.size());
                // Rounds up, so that no part needs more than 16 scenarios: 16 give (16 + 15) / 16
                // = 1 part, 17 give 2 and 40 give 3. A small set therefore stays in one part
                // instead of being spread thin.
                const int parts = static_cast<int>((count + kScenariosPerThread - 1) / kScenariosPerThread);
                // Holds references to threads and parts, so it must not be kept beyond this block.
                const InParts in_parts = [&](const std::function<void(int, int)>& job) { threads.run_parts(job, parts); };
                result.assessment = assess(result.controller->document.row, result.set->scenarios, band, in_parts,
                                           result.controller->structure().kind());
                // Judged from the metrics just computed, so it has to follow assess(). Without
                // requirements the verdict keeps its default value, which the readers above do not
                // look at.
                if (!result.requirements.empty()) {
                    result.verdict = judge(requirements_of(result.requirements), result.assessment.metrics);
                }
            }
            return result;
        },
        py::arg("controller"), py::arg("scenarios"), py::arg("band") = kDefaultBand, py::arg("require") = py::none(),
        R"(The controller (a Controller of any structure, or 21 breakpoints) on every scenario of the set (anything
scenario_set() takes), as --evaluate FILE --scenarios SET --band BAND assesses it.

`require` is what --require takes (requirements such as 'fell.count = 0, peak_force.max <=
150', or a file of them) or a list of requirements; the verdict says whether they hold.)");
}

}  // namespace fuzzytune::python
