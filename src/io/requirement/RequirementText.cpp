/*
 * Turns requirement text into checked records and refuses anything it cannot read completely.
 * read_requirements decides whether the value is the text itself or a file's path, and
 * parse_requirements cuts the text into pieces and numbers them. A PieceReader then reads one
 * piece from left to right and throws a Failure at the first token that does not fit.
 * requirements_of finally strips the wording off for the engine, keeping the order, so that
 * results can be matched to the stated requirements by index.
 */
#include "io/requirement/RequirementText.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/Failure.hpp"
#include "base/ShortestFormat.hpp"
#include "io/files/InputFile.hpp"
#include "io/scenario/MetricColumns.hpp"

namespace fuzzytune {

namespace {
constexpr std::size_t kMaxRequirementFileSize = 1u << 20;

struct StatisticName {
    const char* name;
    Statistic statistic;
};
// Percentile has no row because its name carries a number; read_statistic and statistic_text treat
// it separately. A new statistic needs a row here to be both readable and printable.
constexpr StatisticName kStatistics[] = {
    {"max", Statistic::max},     {"min", Statistic::min}, {"median", Statistic::median},
    {"mean", Statistic::mean},   {"all", Statistic::all}, {"count", Statistic::count},
    {"share", Statistic::share},
};

struct RelationName {
    const char* text;
    Relation relation;
};
// Two-character operators first, so that "<=" is not read as "<".
constexpr RelationName kRelations[] = {
    {"<=", Relation::at_most}, {">=", Relation::at_least}, {"<", Relation::below},
    {">", Relation::above},    {"=", Relation::equal},
};

std::string metric_names() {
    std::string names;
    for (const MetricColumn& column : metric_columns()) {
        names += (names.empty() ? "" : ", ") + std::string(column.name);
    }
    return names;
}

// The reverse of read_statistic: what it returns must read back as the same statistic, since it
// goes into the stated text.
std::string statistic_text(const Requirement& r) {
    if (r.statistic == Statistic::percentile) {
        return "p" + std::to_string(r.percent);
    }
    for (const StatisticName& s : kStatistics) {
        if (s.statistic == r.statistic) {
            return s.name;
        }
    }
    return "";
}

// Plain ASCII ranges keep the result independent of the locale and of the sign of char. The point
// is no word character, which is what separates the metric from its statistic.
bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
// The carriage return counts as a space so that files with CRLF line ends read the same. A line
// feed does not: in a file it has already been used to split the text.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads one requirement from `piece` (its comment already cut off); `where` names it.
class PieceReader {
public:
    // Keeps a reference to the piece, not a copy, so the piece must outlive the reader.
    PieceReader(const std::string& piece, std::string where) : s_(piece), where_(std::move(where)) {}

    // Reads in the order of the grammar, with at_ only moving forward. "cost<=2.50" gives the
    // metric cost, no statistic, the relation at_most, the default max and the limit 2.5, and is
    // stated as "cost.max <= 2.5".
    StatedRequirement read() {
        StatedRequirement stated;
        skip_spaces();
        const std::string metric = word();
        if (metric.empty()) {
            fail("expected a metric, got '" + rest() + "'");
        }
        const MetricColumn* column = nullptr;
        for (const MetricColumn& c : metric_columns()) {
            if (metric == c.name) {
                column = &c;
            }
        }
        if (column == nullptr) {
            fail("unknown metric '" + metric + "' (the metrics: " + metric_names() + ")");
        }
        Requirement& r = stated.requirement;
        r.metric = column->field;
        // The metric is a pointer to a member of ScenarioMetrics, and its type tells the kind: a
        // bool member is a verdict, the others are numbers.
        const bool verdict = std::holds_alternative<bool ScenarioMetrics::*>(r.metric);
        bool given = false;
        if (at_ < s_.size() && s_[at_] == '.') {
            ++at_;
            const std::string name = word();
            read_statistic(name, metric, r);
            given = true;
        }
        skip_spaces();
        const RelationName* op = nullptr;
        for (const RelationName& c : kRelations) {
            // at_ is at most the size of the text, which compare accepts as a start; at the end
            // nothing matches and the missing operator is reported.
            if (s_.compare(at_, std::strlen(c.text), c.text) == 0) {
                op = &c;
                break;
            }
        }
        if (op == nullptr) {
            fail("expected <=, <, >=, > or = after '" + s_.substr(0, at_) + "', got '" + rest() + "'");
        }
        at_ += std::strlen(op->text);
        r.relation = op->relation;
        // The default waits until the operator is known, as it picks the extreme that makes the
        // limit hold for all scenarios: the smallest value for a lower bound, the largest for an
        // upper one. "=" also takes the largest.
        if (!given) {
            if (verdict) {
                fail("'" + metric + "' is a verdict and needs a statistic: " + metric + ".all, " + metric +
                     ".count or " + metric + ".share");
            }
            const bool at_least = r.relation == Relation::at_least || r.relation == Relation::above;
            r.statistic = at_least ? Statistic::min : Statistic::max;
        }
        skip_spaces();
        const std::size_t value_at = at_;
        // The value runs to the next space, so "0.5s" is taken whole and refused by number(),
        // while "0.5 s" parses as 0.5 and the left-over "s" brings the message that names the
        // unit.
        while (at_ < s_.size() && !is_space(s_[at_])) {
            ++at_;
        }
        const std::string value = s_.substr(value_at, at_ - value_at);
        if (value.empty()) {
            fail("missing value after '" + std::string(op->text) + "'");
        }
        r.limit = number(value);
        skip_spaces();
        if (at_ < s_.size()) {
            fail("unexpected '" + rest() + "' after the value (a value is a plain number in the metric's unit" +
                 (column->unit != nullptr ? std::string(", ") + column->unit : std::string()) + ")");
        }
        stated.metric = column->name;
        stated.unit = column->unit;
        stated.text = metric + "." + statistic_text(r) + " " + op->text + " " + format_shortest(r.limit);
        return stated;
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw Failure(kExitUsage, where_ + ": " + what); }

    void skip_spaces() {
        while (at_ < s_.size() && is_space(s_[at_])) {
            ++at_;
        }
    }
    std::string word() {
        const std::size_t from = at_;
        while (at_ < s_.size() && is_word_char(s_[at_])) {
            ++at_;
        }
        return s_.substr(from, at_ - from);
    }
    std::string rest() const { return s_.substr(at_); }

    void read_statistic(const std::string& name, const std::string& metric, Requirement& r) const {
        bool known = false;
        for (const StatisticName& s : kStatistics) {
            if (name == s.name) {
                r.statistic = s.statistic;
                known = true;
            }
        }
        // A lone "p" is not taken as a percentile and ends as an unknown statistic.
        if (!known && name.size() > 1 && name[0] == 'p' &&
            name.find_first_not_of("0123456789", 1) == std::string::npos) {
            const std::string digits = name.substr(1);
            // The length is tested before stoi, so a long run of digits cannot overflow: "p1000"
            // becomes 0 and is refused by the range test. A leading zero is refused too, so each
            // rank has one spelling: p5, not p05.
            const int percent = digits.size() <= 3 ? std::stoi(digits) : 0;
            if (percent < 1 || percent > 100 || digits[0] == '0') {
                fail("percentile '" + name + "' needs a rank from p1 to p100");
            }
            r.statistic = Statistic::percentile;
            r.percent = percent;
            known = true;
        }
        if (!known) {
            fail("unknown statistic '" + name + "' (max, min, median, mean, pNN; all, count, share for a verdict)");
        }
        // Checked after the name is known, so a real statistic on the wrong kind of metric, such
        // as a mean of a verdict, gets a message listing those that would fit.
        if (!statistic_fits(r.metric, r.statistic)) {
            const bool verdict = std::holds_alternative<bool ScenarioMetrics::*>(r.metric);
            fail("statistic '" + name + "' makes no sense for '" + metric + "', " +
                 (verdict ? "a verdict: use all, count or share" : "a number: use max, min, median, mean or pNN"));
        }
    }

    double number(const std::string& text) const {
        double value = 0;
        const char* end = text.data() + text.size();
        const auto parsed = std::from_chars(text.data(), end, value);
        // Each test catches something else: the error code text that is no number or out of range
        // such as "1e999", the end pointer trailing characters, and isfinite the words "inf" and
        // "nan", which from_chars accepts.
        if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value)) {
            fail("value '" + text + "' is not a finite decimal number");
        }
        return value;
    }

    const std::string& s_;
    std::string where_;
    std::size_t at_ = 0;
};
}  // namespace

RequirementList parse_requirements(const std::string& text, const std::string& source, bool lines) {
    RequirementList list;
    const char separator = lines ? '\n' : ',';
    std::size_t from = 0;
    int number = 0;
    // The comparison includes the end so that the piece after a final separator is seen.
    // "cost<=1," then fails on an empty second requirement, while the empty piece after a file's
    // last line break is skipped as blank.
    while (from <= text.size()) {
        std::size_t end = text.find(separator, from);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Counts before blank lines are skipped, so the number in a message is the line's number
        // in the file.
        ++number;
        std::string piece = text.substr(from, end - from);
        from = end + 1;
        // Without a '#', find gives npos and the whole piece is kept. The split came first, so in
        // an option's text a comma inside a comment still starts a new requirement.
        piece = piece.substr(0, piece.find('#'));
        const std::string where = source + (lines ? ": line " : ": requirement ") + std::to_string(number);
        if (piece.find_first_not_of(" \t\r") == std::string::npos) {
            if (!lines) {
                throw Failure(kExitUsage, where + ": empty (requirements go between commas)");
            }
            continue;
        }
        if (piece.find('\0') != std::string::npos) {
            throw Failure(kExitUsage, where + ": holds a NUL byte");
        }
        list.push_back(PieceReader(piece, where).read());
    }
    // Reached with nothing only for a file of blank lines and comments; an option's empty piece
    // has already thrown.
    if (list.empty()) {
        throw Failure(kExitUsage, source + ": holds no requirement");
    }
    return list;
}

// A requirement cannot do without an operator, so text with none of these characters must be a
// path. It follows that a path containing one of them is read as a requirement.
bool requirement_file(const std::string& value) {
    return !value.empty() && value.find_first_of("<>=") == std::string::npos;
}

RequirementList read_requirements(const std::string& value, const std::string& option) {
    if (!requirement_file(value)) {
        return parse_requirements(value, option, false);
    }
    std::string text;
    // Only the reading is wrapped, to add the option's name to its failure. Parse failures come
    // from below the block and name the file and line instead.
    try {
        text = read_input_file(value, "requirements file", kMaxRequirementFileSize);
    } catch (const Failure& failure) {
        throw failure.within(option);
    }
    return parse_requirements(text, value, true);
}

std::vector<Requirement> requirements_of(const RequirementList& list) {
    std::vector<Requirement> requirements;
    requirements.reserve(list.size());
    for (const StatedRequirement& stated : list) {
        requirements.push_back(stated.requirement);
    }
    return requirements;
}

}  // namespace fuzzytune
