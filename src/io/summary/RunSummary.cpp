/*
 * Writes a finished run as one line of JSON and reads such lines back for a comparison.
 * summary_line adds the optional fields only when the run has them, while parse_summary insists on
 * the four that a comparison cannot do without: setting, stopped_by, seed and final_cost. Those
 * names and types have to stay the same on both sides. Other fields are ignored in reading, so new
 * ones can be added.
 */
#include "io/summary/RunSummary.hpp"

#include <nlohmann/json.hpp>

#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"

namespace fuzzytune {

std::string summary_line(const RunSummary& s) {
    // ordered_json keeps the fields in this order, which makes the file easy to read by eye.
    nlohmann::ordered_json line;
    line["setting"] = s.setting;
    line["method"] = s.method;
    line["population"] = s.settings.pop_size;
    line["mutants"] = s.settings.mutation;
    line["immigrants"] = s.settings.new_pop;
    line["generations"] = s.settings.iteration;
    if (!s.scenarios.empty()) {
        line["scenarios"] = s.scenarios;
        line["scoring"] = s.scoring;
    }
    if (s.stopping.stall) {
        line["stall"] = *s.stopping.stall;
    }
    if (s.stopping.target) {
        line["target"] = *s.stopping.target;
    }
    if (s.stopping.time_limit) {
        line["time_limit"] = *s.stopping.time_limit;
    }
    if (s.stopping.until_met) {
        line["until_met"] = true;
    }
    line["seed"] = s.seed;
    line["generations_run"] = s.generations_run;
    line["stopped_by"] = s.stopped_by;
    // The key is written even without a cost, as null, because parse_summary refuses a line that
    // lacks it. Both branches are wrapped to give the conditional a single type.
    line["final_cost"] = s.final_cost ? nlohmann::ordered_json(*s.final_cost) : nlohmann::ordered_json(nullptr);
    if (s.nominal) {
        line["best_nominal"] = *s.nominal;
        line["best_nominal_time"] = s.nominal_time ? nlohmann::ordered_json(*s.nominal_time) : nlohmann::ordered_json(nullptr);
    }
    if (s.requirements) {
        line["requirements"] = *s.requirements;
        line["requirements_met"] = s.requirements_met.value_or(0);
    }
    // The hypervolume decides for all three front fields, so a front size without it is not
    // written.
    if (s.hypervolume) {
        line["front_size"] = s.front_size.value_or(0);
        line["hypervolume"] = *s.hypervolume;
        line["reference"] = s.reference;
    }
    line["evaluations"] = s.evaluations;
    line["wall_seconds"] = s.wall_seconds;
    line["threads"] = s.threads;
    line["version"] = s.version;
    // A cost that is not a number becomes null, as JSON has no such value.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::vector<SummaryEntry> parse_summary(const std::string& text, const std::string& path) {
    std::vector<SummaryEntry> entries;
    std::size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // Text after the last line break is an unfinished line; it is dropped without being
        // parsed.
        if (end == std::string::npos) {
            break;
        }
        ++number;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // Builds the failure but leaves the throw to the caller. The line number is captured by
        // reference and counts from 1.
        const auto fail = [&](const std::string& why) {
            return Failure(kExitUsage, path + ", line " + std::to_string(number) + ": " + why);
        };
        // With exceptions off, malformed text gives a discarded value, which is not an object. An
        // empty line therefore ends in the same failure.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_object()) {
            throw fail("not a JSON object (a line of --summary)");
        }
        SummaryEntry entry;
        const auto setting = object.find("setting");
        const auto stopped = object.find("stopped_by");
        const auto seed = object.find("seed");
        const auto cost = object.find("final_cost");
        // The order matters: each key is found before its type is tested, and the seed is known to
        // be unsigned before its range is. A seed above 4294967295 is refused here, as the 32-bit
        // conversion below would cut it. A null cost is accepted and leaves the entry without one.
        if (setting == object.end() || !setting->is_string() || stopped == object.end() || !stopped->is_string() ||
            seed == object.end() || !seed->is_number_unsigned() || seed->get<std::uint64_t>() > 0xffffffffu || cost == object.end() ||
            !(cost->is_number() || cost->is_null())) {
            throw fail("lacks the setting, stopped_by, seed or final_cost of a run");
        }
        entry.setting = setting->get<std::string>();
        entry.stopped_by = stopped->get<std::string>();
        entry.seed = seed->get<std::uint32_t>();
        if (cost->is_number()) {
            entry.final_cost = cost->get<double>();
        }
        // Older lines have no verdict on the nominal run: not marked.
        const auto nominal = object.find("best_nominal");
        // The type is tested before the text is read, so a value that is not a string counts as
        // not fallen instead of throwing.
        entry.fell = nominal != object.end() && nominal->is_string() && nominal->get<std::string>() == "fell";
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace fuzzytune
