/*
 * Runs the built program in a temporary folder on a known controller row and checks its exit
 * status, its two output streams and the files it leaves. Numbers read back from the text, JSON
 * and CSV outputs are compared bit for bit with each other or with the same calculation made in
 * this process, so an output that drops digits fails. Other tests hold the output steady across
 * thread counts and check that a refused command line writes nothing. The last one starts no
 * process: it compares the manual's text with the table of metric columns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.hpp"
#include "base/FixedFormat.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/scenario/MetricColumns.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::lines_of;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;
using testing::write_file;

// A report block's breakpoints: a controller that keeps the pole up, chattering.
const char* const kRowText =
    "4.559008  4.967242  4.984910  4.987058  4.993038  4.994677  4.999267\n"
    "-0.580798  0.651681  0.945542  0.999825  1.000000  1.000000  1.000000\n"
    "-23.378704  -1.564624  41.757088  41.952803  44.977470  45.442675  48.528922\n";

// Reads the same text the tests write to row.txt, so a calculation made here starts from the same
// doubles as the program's. The braces zero any slot the loop does not fill.
ParameterSet parsed_row() {
    ParameterSet row{};
    std::istringstream in(kRowText);
    for (int i = 0; i < kBreakpointCount; ++i) {
        in >> row[i];
    }
    return row;
}

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a NaN with the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Splits at each comma and knows nothing of quotes, so a quoted name with a comma in it comes out
// as two fields. An empty line gives no fields.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) {
        out.push_back(field);
    }
    // getline reports no field after a final comma: "a,b," yields only a and b in the loop. The
    // empty third one is added here, so that the field count still matches the header's.
    if (!line.empty() && line.back() == ',') {
        out.push_back("");
    }
    return out;
}

TEST(Assessment, ReportsReadBackToTheSimulatedDoubles) {
    TempDir dir;
    write_file(dir / "row.txt", kRowText);
    const auto r = run_binary(dir, "",
                              "--evaluate row.txt --scenarios kicks --report r.json --trace-csv steps.csv "
                              "--plot p.svg --at 0.01,-0.2");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    // Guards the out[1] and out.back() below, which need lines to be there.
    ASSERT_GE(out.size(), 16u) << r.out;
    EXPECT_NE(out[1].find("kick -200"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("of 8, fell "), std::string::npos) << r.out;
    for (const char* metric : {"cost (rad)", "residual (rad)", "settling time (s)", "peak force (N)"}) {
        EXPECT_NE(r.out.find(metric), std::string::npos) << metric;
    }
    // The output at a point, exactly.
    const std::string at = out.back();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(at.rfind("output at error 0.01 rad, error rate -0.2 rad/s: ", 0), 0u) << at;
    const double printed = std::strtod(at.substr(at.rfind(' ') + 1).c_str(), nullptr);
    EXPECT_TRUE(same_bits(printed, PreparedController(parsed_row()).output(0.01, -0.2))) << at;

    const nlohmann::json report = nlohmann::json::parse(read_file(dir / "r.json"));
    // No --band was given, so this is the default.
    EXPECT_EQ(report["band"].get<double>(), 0.01);
    ASSERT_EQ(report["scenarios"].size(), 8u);
    EXPECT_EQ(report["summary"]["count"], 8);
    EXPECT_TRUE(report["summary"]["cost"].contains("p95"));

    // The step trace: a header and 500 steps a scenario; the angles add up to the reported cost.
    const std::vector<std::string> steps = lines_of(read_file(dir / "steps.csv"));
    ASSERT_EQ(steps.size(), 1u + 8 * 500);
    EXPECT_EQ(steps[0], "scenario,t,angle,angular_rate,error,error_rate,output,force");
    for (std::size_t s = 0; s < 8; ++s) {
        double cost = 0;
        for (std::size_t k = 0; k < 500; ++k) {
            const std::vector<std::string> f = fields(steps[1 + s * 500 + k]);
            ASSERT_EQ(f.size(), 8u);
            ASSERT_EQ(f[0], std::to_string(s + 1));
            // Floating-point sums depend on their order, so the angles are added one by one in
            // step order; another order could miss the reported cost in the last bits.
            cost = std::fabs(std::strtod(f[2].c_str(), nullptr)) + cost;
        }
        EXPECT_TRUE(same_bits(cost, report["scenarios"][s]["cost"].get<double>())) << s;
    }
    EXPECT_NE(steps[500].find(",5.00,"), std::string::npos) << steps[500];

    const std::string svg = read_file(dir / "p.svg");
    EXPECT_NE(svg.find("Control surface"), std::string::npos);
    EXPECT_NE(svg.find("class=\"nominal\""), std::string::npos);
    EXPECT_NE(svg.find("class=\"band\""), std::string::npos);
}

// The scenarios are shared among the threads: every output is the same on any number.
TEST(Assessment, EveryThreadCountGivesTheSameBytes) {
    TempDir dir;
    write_file(dir / "row.txt", kRowText);
    const std::string args = "--evaluate row.txt --scenarios robust:70 --plot p.svg --report r.json --threads ";
    const auto one = run_binary(dir, "", args + "1");
    ASSERT_EQ(one.status, 0) << one.err;
    // Kept before the loop, because the later runs write to the same two file names.
    const std::string svg = read_file(dir / "p.svg");
    const std::string report = read_file(dir / "r.json");
    for (const char* threads : {"2", "5"}) {
        const auto more = run_binary(dir, "", args + threads);
        ASSERT_EQ(more.status, 0) << more.err;
        EXPECT_EQ(more.out, one.out) << threads;
        EXPECT_EQ(read_file(dir / "p.svg"), svg) << threads;
        EXPECT_EQ(read_file(dir / "r.json"), report) << threads;
    }
}

TEST(Assessment, NominalGivesTheEvaluatedCostAndTheCsvTheJsonsNumbers) {
    TempDir dir;
    write_file(dir / "row.txt", kRowText);
    // The first scenario sets nothing but its name, so it must reproduce the plain evaluation. The
    // second has a comma and quotes in its name, to exercise the CSV quoting.
    write_file(dir / "set.json", R"({"scenarios": [{"name": "plain"}, {"name": "a, \"b\"", "sensor_noise": 1e-3,
        "force_limit": 100, "duration": 0.5}]})");
    const auto plain = run_binary(dir, "", "--evaluate row.txt");
    const auto with_at = run_binary(dir, "", "--evaluate row.txt --at 0,0");
    ASSERT_EQ(with_at.status, 0) << with_at.err;
    EXPECT_EQ(with_at.out.rfind(plain.out, 0), 0u) << "the cost line comes first, as without --at";
    // The two runs differ only in the report's extension, which chooses the format; the printed
    // text must not depend on it.
    const auto json = run_binary(dir, "", "--evaluate row.txt --scenarios set.json --band 0.02 --report r.json");
    const auto csv = run_binary(dir, "", "--evaluate row.txt --scenarios set.json --band 0.02 --report r.csv");
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(json.out, csv.out);

    const nlohmann::json report = nlohmann::json::parse(read_file(dir / "r.json"));
    EXPECT_EQ(report["band"].get<double>(), 0.02);
    const double cost = report["scenarios"][0]["cost"].get<double>();
    EXPECT_TRUE(same_bits(cost, Model_Pendulum(parsed_row())));
    EXPECT_EQ(format_fixed(cost) + "\n", plain.out);

    // What was assessed: the set, the file (a plain row tells nothing of itself), each scenario's fields.
    EXPECT_EQ(report["set"], "set.json");
    EXPECT_EQ(report["controller"], nlohmann::json({{"file", "row.txt"}}));
    EXPECT_EQ(report["scenarios"][1]["scenario"]["force_limit"], 100);

    const std::vector<std::string> rows = lines_of(read_file(dir / "r.csv"));
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> header = fields(rows[0]);
    // A quoted CSV field doubles its inner quotes: a, "b" is written as "a, ""b""".
    EXPECT_EQ(rows[2].rfind("\"a, \"\"b\"\"\",", 0), 0u) << rows[2];
    // Taken from the end, since the comma in the name shifts the fields counted from the front.
    EXPECT_EQ(fields(rows[2]).back(), "100") << "the second scenario's force limit";
    // The first line, field by field, as the JSON has it (the second's quoted name has a comma).
    const std::vector<std::string> line = fields(rows[1]);
    ASSERT_EQ(line.size(), header.size());
    const nlohmann::json& row = report["scenarios"][0];
    // Column 0 is the name, which is text and would not fit the numeric comparison below.
    for (std::size_t c = 1; c < header.size(); ++c) {
        // A column is either a result beside the scenario or one of the scenario's own fields,
        // nested one level down. contains() comes first because [] on a const JSON object needs
        // the key to exist.
        const nlohmann::json& value = row.contains(header[c]) ? row[header[c]] : row["scenario"][header[c]];
        if (value.is_null()) {
            EXPECT_EQ(line[c], "") << header[c];
        } else if (value.is_boolean()) {
            EXPECT_EQ(line[c], value.get<bool>() ? "true" : "false") << header[c];
        } else {
            EXPECT_TRUE(same_bits(std::strtod(line[c].c_str(), nullptr), value.get<double>())) << header[c];
        }
    }
}

TEST(Assessment, RefusalsWriteNothing) {
    TempDir dir;
    write_file(dir / "row.txt", kRowText);
    // The first scenario is valid and the second is not, so the message must point at number 2,
    // index 1.
    write_file(dir / "bad.json", R"({"scenarios": [{}, {"duration": 0}]})");
    // Put before a case's own arguments, so that a refusal coming after an output was opened would
    // leave a file behind to be found.
    const std::string outputs = "--plot p.svg --trace t.txt --report r.json --trace-csv s.csv ";
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--evaluate row.txt --scenarios bad.json",
         "fuzzytune: scenario file 'bad.json': scenario 2 (index 1): key \"duration\""},
        {"--evaluate row.txt --scenarios none.json", "fuzzytune: cannot open scenario file 'none.json'"},
        {"--evaluate row.txt --scenarios robust:0", "fuzzytune: --scenarios robust:0: the count '0'"},
        {"--evaluate row.txt --scenarios kicks --band 0", "fuzzytune: option --band needs a decimal number above 0"},
        {"--evaluate row.txt --scenarios kicks --band x", "fuzzytune: option --band needs a decimal number"},
        {"--evaluate row.txt --scenarios kicks --report r.txt", "fuzzytune: option --report needs a file name"},
        {"--evaluate row.txt --scenarios kicks --at 1", "fuzzytune: option --at needs two decimal numbers"},
        {"--evaluate row.txt --scenarios kicks --at 1,nan", "fuzzytune: option --at needs"},
        {"--evaluate row.txt --scenarios kicks --report row.txt", "fuzzytune: "},
        {"--evaluate row.txt --scenarios bad.json --trace-csv bad.json", "fuzzytune: "},
        {"--evaluate row.txt --scenarios kicks --report no/r.json", "fuzzytune: --report no/r.json: no such folder"},
        {"--evaluate row.txt --scenarios kicks --trace-csv no/s.csv", "fuzzytune: --trace-csv no/s.csv: no such folder"},
        {"--evaluate row.txt --scenarios kicks --report . --trace-csv s.csv", "fuzzytune: option --report needs a file name"},
        {"--scenarios kicks", "fuzzytune: option --report needs --evaluate"},
    };
    for (const auto& c : cases) {
        // A case that names --report or --trace-csv itself runs as it stands, so neither is given
        // twice. The others get the four outputs in front, which is why "--scenarios kicks" alone
        // is refused for its --report.
        const auto r = run_binary(dir, "", c.args.find("--report") != std::string::npos ||
                                                   c.args.find("--trace-csv") != std::string::npos
                                               ? c.args
                                               : outputs + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        // r.txt is listed because one case asks for a report under that name.
        for (const char* file : {"p.svg", "t.txt", "r.json", "r.txt", "s.csv"}) {
            EXPECT_FALSE(exists(dir / file)) << c.args << ": " << file;
        }
    }
    // One case names row.txt as its report; the input must come through unchanged.
    EXPECT_EQ(read_file(dir / "row.txt"), kRowText);
    // --band without a set: the option table's own refusal.
    const auto band = run_binary(dir, "", "--evaluate row.txt --band 0.1");
    EXPECT_EQ(band.status, 2);
    EXPECT_EQ(band.err.rfind("fuzzytune: option --band needs --scenarios", 0), 0u) << band.err;
}

// The manual's table of what is measured has a row for every column of the report, each
// name in backquotes in its first cell.
TEST(Assessment, TheManualDefinesEveryMetricColumn) {
    const std::string manual = read_file(std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../docs/manual.md");
    const std::size_t from = manual.find("\n### What is measured\n");
    ASSERT_NE(from, std::string::npos);
    // With no later heading, find gives npos, and the oversized length makes substr run to the end
    // of the manual.
    const std::string section = manual.substr(from, manual.find("\n### ", from + 1) - from);
    for (const MetricColumn& column : metric_columns()) {
        const std::string name = std::string("`") + column.name + "`";
        bool defined = false;
        for (std::size_t row = section.find("\n| `"); row != std::string::npos; row = section.find("\n| `", row + 1)) {
            // row is at the newline, so row + 3 is past the opening bar and the search finds the
            // end of the first cell. A name mentioned only in a later cell does not count as
            // defined.
            const std::size_t cell_end = section.find(" |", row + 3);
            defined = defined || section.substr(row, cell_end - row).find(name) != std::string::npos;
        }
        EXPECT_TRUE(defined) << column.name;
    }
}

}  // namespace
}  // namespace fuzzytune
