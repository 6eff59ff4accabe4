// fuzzytune.assess() and fuzzytune.Assessment: a controller's metrics on each scenario of a
// set, their summary, and a verdict against requirements.
#include <algorithm>
#include <cmath>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Arguments.hpp"
#include "Bindings.hpp"
#include "ScenarioArguments.hpp"
#include "base/ShortestFormat.hpp"
#include "io/console/AssessmentText.hpp"
#include "io/scenario/AssessmentReport.hpp"
#include "io/scenario/MetricColumns.hpp"
#include "plant/Assessment.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
struct AssessmentResult {
    ScenarioSetPointer set;
    Assessment assessment;
    py::dict verdict;
};

// The metrics the summary spreads, by the report's names.
struct SpreadField {
    const char* name;
    Spread AssessmentSummary::*member;
};
constexpr SpreadField kSpreads[] = {
    {"cost", &AssessmentSummary::cost},
    {"residual", &AssessmentSummary::residual},
    {"settling_time", &AssessmentSummary::settling_time},
    {"peak_force", &AssessmentSummary::peak_force},
};
constexpr const char* kStatistics[] = {"median", "p95", "worst"};

double statistic(const Spread& spread, const std::string& name) {
    return name == "median" ? spread.median : name == "p95" ? spread.p95 : spread.worst;
}

py::dict summary_dict(const AssessmentSummary& s) {
    py::dict d;
    d["count"] = s.count;
    d["settled"] = s.settled;
    d["fell"] = s.fell;
    for (const SpreadField& field : kSpreads) {
        const Spread& spread = s.*field.member;
        d[field.name] = py::dict(py::arg("median") = spread.median, py::arg("p95") = spread.p95,
                                 py::arg("worst") = spread.worst);
    }
    return d;
}

[[noreturn]] void unknown_requirement(const std::string& key) {
    std::string names = "settled, fell";
    for (const SpreadField& field : kSpreads) {
        names += std::string(", ") + field.name + "[.median|.p95|.worst]";
    }
    throw py::value_error("assess(): no requirement '" + key + "'; the requirements: " + names);
}

// One requirement met or not: the share that settled at least, the share that fell at
// most, or a spread's statistic (the worst unless named) at most the limit. A value that is
// not a number meets none.
py::dict check(const AssessmentSummary& s, const std::string& key, double limit) {
    const auto count = static_cast<double>(s.count);
    double value = 0;
    bool passed = false;
    if (key == "settled") {
        value = static_cast<double>(s.settled) / count;
        passed = value >= limit;
    } else if (key == "fell") {
        value = static_cast<double>(s.fell) / count;
        passed = value <= limit;
    } else {
        const std::size_t dot = key.find('.');
        const std::string metric = key.substr(0, dot);
        const std::string stat = dot == std::string::npos ? "worst" : key.substr(dot + 1);
        const SpreadField* field = nullptr;
        for (const SpreadField& f : kSpreads) {
            field = metric == f.name ? &f : field;
        }
        const bool known_stat = std::find(std::begin(kStatistics), std::end(kStatistics), stat) != std::end(kStatistics);
        if (field == nullptr || !known_stat) {
            unknown_requirement(key);
        }
        value = statistic(s.*field->member, stat);
        passed = value <= limit;
    }
    return py::dict(py::arg("requirement") = key, py::arg("limit") = limit, py::arg("value") = value,
                    py::arg("passed") = passed);
}

py::dict verdict_of(const AssessmentSummary& summary, const py::handle& require) {
    py::dict requirements;
    if (require.is_none()) {
        requirements["settled"] = 1.0;
    } else if (py::isinstance<py::dict>(require)) {
        requirements = require.cast<py::dict>();
    } else {
        throw py::type_error("assess(): require takes a dict of limits, such as {'settled': 1, 'peak_force': 150}, got " +
                             type_name(require));
    }
    py::list checks;
    bool passed = true;
    for (const auto& [name, limit] : requirements) {
        const std::string key = py::str(name);
        if (PyBool_Check(limit.ptr()) || !(PyFloat_Check(limit.ptr()) || PyIndex_Check(limit.ptr()) ||
                                           py::hasattr(limit, "__float__"))) {
            throw py::type_error("assess(): requirement '" + key + "' takes a number, got " + type_name(limit));
        }
        const double value = py::float_(py::reinterpret_borrow<py::object>(limit));
        if (std::isnan(value)) {
            throw py::value_error("assess(): requirement '" + key + "' needs a number, got nan");
        }
        py::dict result = check(summary, key, value);
        passed = passed && result["passed"].cast<bool>();
        checks.append(result);
    }
    return py::dict(py::arg("passed") = passed, py::arg("checks") = checks);
}

// One record a scenario, a field a metric column: verdicts as booleans, numbers as doubles
// (an absent settling time as not a number).
py::array metrics_array(const Assessment& a) {
    py::list fields;
    for (const MetricColumn& column : metric_columns()) {
        const bool verdict = std::holds_alternative<bool ScenarioMetrics::*>(column.field);
        fields.append(py::make_tuple(column.name, verdict ? "?" : "f8"));
    }
    const py::module_ numpy = py::module_::import("numpy");
    py::array records = numpy.attr("zeros")(a.metrics.size(), numpy.attr("dtype")(fields));
    for (const MetricColumn& column : metric_columns()) {
        py::list values;
        for (const ScenarioMetrics& m : a.metrics) {
            const MetricValue value = metric_value(column, m);
            if (const bool* verdict = std::get_if<bool>(&value)) {
                values.append(py::bool_(*verdict));
            } else if (const auto* maybe = std::get_if<std::optional<double>>(&value)) {
                values.append(py::float_(maybe->value_or(std::nan(""))));
            } else {
                values.append(py::float_(std::get<double>(value)));
            }
        }
        records[py::str(column.name)] = values;
    }
    return records;
}

const char* verdict_text(const ScenarioMetrics& m) { return m.fell ? "fell" : m.settled ? "settled" : "not settled"; }
}  // namespace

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
            "metrics", [](const AssessmentResult& r) { return metrics_array(r.assessment); },
            "A numpy structured array, a record a scenario, with the report's columns (cost, iae, ise, itae, "
            "peak_angle, peak_time, settling_time, residual, settled, fell, final_angle, peak_force, effort); "
            "a settling time of none is nan.")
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
        .def_readonly("verdict", &AssessmentResult::verdict,
                      "{'passed': bool, 'checks': [{'requirement', 'limit', 'value', 'passed'}, ...]}")
        .def_property_readonly(
            "band", [](const AssessmentResult& r) { return r.assessment.band; }, "The settling band (rad).")
        .def_readonly("scenarios", &AssessmentResult::set)
        .def(
            "to_json", [](const AssessmentResult& r) { return assessment_json(r.set->scenarios, r.assessment); },
            "The report as --report FILE.json writes it.")
        .def(
            "to_csv", [](const AssessmentResult& r) { return assessment_csv(r.set->scenarios, r.assessment); },
            "The report as --report FILE.csv writes it.")
        .def(
            "text", [](const AssessmentResult& r) { return assessment_text(r.set->scenarios, r.assessment); },
            "The account --evaluate FILE --scenarios SET prints.")
        .def("__repr__", [](const AssessmentResult& r) {
            return "<fuzzytune.Assessment " + assessment_headline(r.assessment) + ">";
        });

    module.def(
        "assess",
        [](const py::handle& controller, const py::handle& scenarios, double band, const py::handle& require) {
            if (!(band > 0) || !std::isfinite(band)) {
                throw py::value_error("assess(): band needs a finite number above 0, got " + format_shortest(band));
            }
            const ControllerPointer c = controller_argument(controller, "assess()");
            AssessmentResult result{scenario_set_argument(scenarios, "assess()"), {}, {}};
            {
                const py::gil_scoped_release unlocked;
                result.assessment = assess(c->prepared, result.set->scenarios, band);
            }
            result.verdict = verdict_of(result.assessment.summary, require);
            return result;
        },
        py::arg("controller"), py::arg("scenarios"), py::arg("band") = kDefaultBand, py::arg("require") = py::none(),
        R"(The controller (a Controller or 21 breakpoints) on every scenario of the set (anything
scenario_set() takes), as --evaluate FILE --scenarios SET --band BAND assesses it.

`require` maps requirements to limits: 'settled' the least share of the scenarios that
settle (0 to 1), 'fell' the largest share that may fall, and 'cost', 'residual',
'settling_time' or 'peak_force', with '.median', '.p95' or '.worst' (the default), the
largest value of that statistic. Without it the verdict asks that every scenario settle.)");
}

}  // namespace fuzzytune::python
