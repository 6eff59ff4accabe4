#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AwkwardRows.hpp"
#include "StatedDeviation.hpp"
#include "TargetOutput.hpp"
#include "TempFiles.hpp"
#include "TestRows.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/export/CMirror.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/ExportSink.hpp"
#include "io/export/InterchangeForm.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {
namespace {

using testing::quote;
using testing::read_file;
using testing::stated;
using testing::TempDir;
using testing::fixed_scale;
using testing::FixedScale;
using testing::words_of;
using testing::write_file;

// A tuned controller (seed 1, 40 rows, 20 generations), as the interchange tests take it.
ParameterSet tuned_row() {
    return testing::make_row({3.7202749535625537, 3.993038291892457, 3.9991603921361776, 4.3718136797490565,
                              4.784380274548711, 4.993038291892457, 5.559007538071841},
                             {-0.5807977538377025, -0.4357161941684928, 0.15168127131845432, 0.5945623314117817,
                              0.9455416471744267, 0.9998254912855408, 0.9999999467425414},
                             {-23.37870418408765, -1.5646242421583345, 24.97747021808525, 43.70190688799665,
                              44.508478862242505, 44.508478862242505, 58.875618295443125});
}

bool have(const std::string& tool) { return std::system(("command -v " + tool + " > /dev/null").c_str()) == 0; }

std::string export_text(const ParameterSet& row, const std::string& type) {
    ControllerDocument document;
    document.row = row;
    document.row[kCostSlot] = Model_Pendulum(row);
    return find_c_export(type)->text(document);
}

std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
std::uint32_t bits(float v) {
    std::uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Every tenth line of the deviation grid, where the stated grid figure bounds the file.
std::vector<std::pair<double, double>> grid_inputs(const ParameterSet& row) {
    const InterchangeForm form = interchange_form(row, 1);
    std::vector<std::pair<double, double>> inputs;
    for (int i = 0; i < kDeviationGrid; i += 10) {
        for (int j = 0; j < kDeviationGrid; j += 10) {
            inputs.push_back({grid_point(form.error_range, i), grid_point(form.rate_range, j)});
        }
    }
    return inputs;
}

// A program for a target without a file system: it prints the self-check's count, then the
// bit pattern of the export's output for each embedded input, a line each, through `put`;
// `setup`, `start` and `finish` are the target's own lines before, at the start of and at the
// end of main.
// The C types of an export's values and of their bit patterns, and the patterns' hex digits.
struct CValue {
    std::string value;
    std::string pattern;
    int digits;
};
CValue c_value(const std::string& type) {
    if (type == "double") {
        return {"double", "unsigned long long", 16};
    }
    if (type == "float") {
        return {"float", "uint32_t", 8};
    }
    return type == "q15" ? CValue{"int16_t", "uint16_t", 4} : CValue{"int32_t", "uint32_t", 8};
}

// An input's bit pattern in the file's type: fixed point takes the integer itself.
std::string input_pattern(const std::string& type, double v) {
    char buffer[64];
    if (type == "double") {
        std::snprintf(buffer, sizeof buffer, "0x%016llxULL", static_cast<unsigned long long>(bits(v)));
    } else if (type == "float") {
        std::snprintf(buffer, sizeof buffer, "0x%08lxUL", static_cast<unsigned long>(bits(static_cast<float>(v))));
    } else {
        std::snprintf(buffer, sizeof buffer, "0x%08lxUL",
                      static_cast<unsigned long>(static_cast<long>(v)) & (type == "q15" ? 0xffffUL : 0xffffffffUL));
    }
    return buffer;
}

std::string driver(const std::string& type, const std::vector<std::pair<double, double>>& inputs,
                   const std::string& put, const std::string& setup = "", const std::string& start = "",
                   const std::string& finish = "") {
    const CValue v = c_value(type);
    std::string text = "#include <stdint.h>\n#include <string.h>\n" + setup + "int fuzzytune_self_check(void);\n" +
                       v.value + " fuzzytune_output(" + v.value + ", " + v.value + ");\nstatic const " + v.pattern +
                       " inputs[][2] = {\n";
    for (const auto& [e, de] : inputs) {
        text += "{" + input_pattern(type, e) + ", " + input_pattern(type, de) + "},\n";
    }
    text += "};\n" + put + R"(
static void hex(unsigned long long v, int digits)
{
    while (digits-- > 0) {
        put("0123456789abcdef"[(v >> (4 * digits)) & 15]);
    }
    put('\n');
}

int main(void)
{
    unsigned i;
    )" + v.value + " e, de, y;\n    " + v.pattern + R"( b;
    )" + start + R"(
    hex((unsigned long long)fuzzytune_self_check(), 4);
    for (i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {
        memcpy(&e, &inputs[i][0], sizeof e);
        memcpy(&de, &inputs[i][1], sizeof de);
        y = fuzzytune_output(e, de);
        memcpy(&b, &y, sizeof b);
        hex(b, )" + std::to_string(v.digits) + ");\n    }\n" + finish + "    return 0;\n}\n";
    return text;
}

// The grid's inputs as a fixed-point file takes them: nearest on its scales, saturated.
std::vector<std::pair<double, double>> fixed_inputs(const std::vector<std::pair<double, double>>& inputs,
                                                    const std::string& text, const std::string& type) {
    const FixedScale e = fixed_scale(text, "error (rad)");
    const FixedScale r = fixed_scale(text, "rate (rad/s)");
    const double one = type == "q15" ? 32767 : 2147483647;
    const auto q = [&](double x, const FixedScale& s) { return std::clamp(std::nearbyint((x - s.center) / s.step), -one, one); };
    std::vector<std::pair<double, double>> fixed;
    for (const auto& [x, y] : inputs) {
        fixed.push_back({q(x, e), q(y, r)});
    }
    return fixed;
}

// A fixed-point output's pattern as the value it stands for.
double fixed_value(const std::string& word, const std::string& text, const std::string& type) {
    const unsigned long long b = std::strtoull(word.c_str(), nullptr, 16);
    const long long v = type == "q15" ? static_cast<std::int16_t>(b) : static_cast<std::int32_t>(b);
    const FixedScale o = fixed_scale(text, "output");
    return o.center + o.step * static_cast<double>(v);
}

// Builds the driver over `inputs` with the export `text` for this machine and runs it.
std::vector<std::string> run_here(const TempDir& dir, const std::string& compiler, const std::string& text,
                                  const std::string& type, const std::vector<std::pair<double, double>>& inputs) {
    write_file(dir / "c.c", text);
    write_file(dir / "main.c", driver(type, inputs, "#include <stdio.h>\nstatic void put(char c) { putchar(c); }\n"));
    const std::string build = compiler + " -std=c99 -Wall -Wextra -pedantic -Werror -O2 -o " + quote(dir / "t") + " " +
                              quote(dir / "main.c") + " " + quote(dir / "c.c") + " 2>" + quote(dir / "log");
    EXPECT_EQ(std::system(build.c_str()), 0) << read_file(dir / "log");
    EXPECT_EQ(std::system((quote(dir / "t") + " > " + quote(dir / "out")).c_str()), 0);
    return words_of(read_file(dir / "out"));
}

// Every point of the deviation grid.
std::vector<std::pair<double, double>> full_grid(const ParameterSet& row) {
    const InterchangeForm form = interchange_form(row, 1);
    std::vector<std::pair<double, double>> inputs;
    for (int i = 0; i < kDeviationGrid; ++i) {
        for (int j = 0; j < kDeviationGrid; ++j) {
            inputs.push_back({grid_point(form.error_range, i), grid_point(form.rate_range, j)});
        }
    }
    return inputs;
}

// The fixed-point files built here with gcc and clang: both compute the same integers, the
// self-check passes, and the stated grid deviation is the one their outputs give.
TEST(CFixedExport, BuiltHereGiveTheSameIntegersAndTheStatedDeviation) {
    TempDir dir;
    for (const std::string type : {"q15", "q31"}) {
        for (const ParameterSet& row : {tuned_row(), testing::even_row()}) {
            SCOPED_TRACE(type);
            const std::string text = export_text(row, type);
            EXPECT_EQ(text.find("float "), std::string::npos);
            EXPECT_EQ(text.find("double "), std::string::npos);
            const std::vector<std::pair<double, double>> grid = full_grid(row);
            const std::vector<std::string> words = run_here(dir, "gcc", text, type, fixed_inputs(grid, text, type));
            ASSERT_EQ(words.size(), grid.size() + 1);
            EXPECT_EQ(words[0], "0000") << "self-check";
            if (have("clang")) {
                EXPECT_EQ(run_here(dir, "clang", text, type, fixed_inputs(grid, text, type)), words);
            }
            const PreparedController exact(row);
            double largest = 0;
            for (std::size_t n = 0; n < grid.size(); ++n) {
                const double a = exact.output(grid[n].first, grid[n].second);
                largest = std::max(largest, std::fabs(fixed_value(words[n + 1], text, type) - a));
            }
            const double said = stated(text, "grid of the input ranges: ");
            EXPECT_NEAR(largest, said, 1e-12 * (1 + said));
            EXPECT_LT(said, type == "q15" ? 0.05 : 1e-5);
            EXPECT_LT(std::fabs(stated(text, "cost difference: ")), type == "q15" ? 0.01 : 1e-5);
            if (row == tuned_row()) {  // the manual's figures
                const bool q15 = type == "q15";
                EXPECT_NEAR(said, q15 ? 0.017 : 9.5e-7, q15 ? 0.001 : 0.1e-7);
                EXPECT_NEAR(stated(text, "random inputs of those ranges: "), q15 ? 0.11 : 1.1e-4, q15 ? 0.01 : 0.1e-4);
                EXPECT_NEAR(stated(text, "cost difference: "), q15 ? -1.2e-3 : -3.2e-7, q15 ? 0.1e-3 : 0.1e-7);
            }
        }
    }
}

// One export to run on a target: its file, the inputs it takes (fixed point: scaled) and, for
// fixed point, the words its build on this machine prints.
struct TargetCase {
    bool fixed;
    std::string text;
    std::vector<std::pair<double, double>> inputs;
    std::vector<std::string> here;
};
TargetCase target_case(const TempDir& dir, const ParameterSet& row, const std::string& type) {
    TargetCase c;
    c.fixed = type[0] == 'q';
    c.text = export_text(row, type);
    c.inputs = c.fixed ? fixed_inputs(grid_inputs(row), c.text, type) : grid_inputs(row);
    if (c.fixed) {
        c.here = run_here(dir, "gcc", c.text, type, c.inputs);
    }
    write_file(dir / "c.c", c.text);
    return c;
}

// What a target printed against what this program computes for the same file: the
// self-check passes, each output is the file's arithmetic bit for bit (`same`) and within
// the stated grid deviation of the exact controller.
void expect_target_output(const std::vector<std::string>& words, const ParameterSet& row, const char* type,
                          const std::vector<std::pair<double, double>>& inputs, const std::string& text) {
    ASSERT_EQ(words.size(), inputs.size() + 1) << "printed:\n" << ::testing::PrintToString(words);
    EXPECT_EQ(std::strtoull(words[0].c_str(), nullptr, 16), 0u) << "self-check";
    const bool wide = std::strcmp(type, "double") == 0;
    const double bound = wide ? 0 : stated(text, "grid of the input ranges: ");
    const PreparedController exact(row);
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        const auto [e, de] = inputs[n];
        const unsigned long long got = std::strtoull(words[n + 1].c_str(), nullptr, 16);
        double value = 0;
        if (wide) {
            std::memcpy(&value, &got, sizeof value);
            EXPECT_TRUE(testing::same_bits(value, exact.output(e, de))) << e << ", " << de;
        } else {
            const auto b = static_cast<std::uint32_t>(got);
            float f = 0;
            std::memcpy(&f, &b, sizeof f);
            value = f;
            const float want = c_output<float>(row, static_cast<float>(e), static_cast<float>(de));
            EXPECT_TRUE(testing::same_bits(value, want)) << e << ", " << de << ": " << value << " for " << want;
        }
        const double a = exact.output(e, de);
        if (!std::isnan(a)) {
            EXPECT_LE(std::fabs(value - a), bound) << e << ", " << de;
        }
    }
}

// The exported C's operations as this program performs them (the self-check's and the float
// file's recorded outputs) are the controller's, bit for bit, in double.
TEST(CMirror, DoubleIsTheControllerBitForBit) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> wide(-6, 6);
    for (const ParameterSet& row : testing::awkward_rows()) {
        const PreparedController exact(row);
        std::vector<double> xs = {NAN, INFINITY, -INFINITY, 0, -0.0};
        for (int k = 0; k < kOutputSlot; ++k) {
            xs.insert(xs.end(), {row[k], std::nextafter(row[k], INFINITY), std::nextafter(row[k], -INFINITY)});
        }
        for (int i = 0; i < 10; ++i) {
            xs.insert(xs.end(), {wide(gen), wide(gen) / 6});
        }
        for (double e : xs) {
            for (double de : xs) {
                ASSERT_TRUE(testing::same_bits(c_output(row, e, de), exact.output(e, de))) << e << ", " << de;
            }
        }
    }
}

// The single-precision file built here with gcc and clang: its self-check passes, it computes
// what this program's float arithmetic does, and its stated deviations are what it gives.
TEST(CFloatExport, BuiltHereItIsItsOwnArithmeticAndDeviatesAsStated) {
    for (const char* compiler : {"gcc", "clang"}) {
        if (!have(compiler)) {
            continue;
        }
        SCOPED_TRACE(compiler);
        TempDir dir;
        for (const ParameterSet& row : {tuned_row(), testing::even_row()}) {
            const std::string text = export_text(row, "float");
            write_file(dir / "c.c", text);
            const std::vector<std::pair<double, double>> inputs = grid_inputs(row);
            write_file(dir / "main.c",
                       driver("float", inputs, "#include <stdio.h>\nstatic void put(char c) { putchar(c); }\n"));
            const std::string build = std::string(compiler) + " -std=c99 -Wall -Wextra -pedantic -Werror -O2 -o " +
                                      quote(dir / "t") + " " + quote(dir / "main.c") + " " + quote(dir / "c.c") +
                                      " 2>" + quote(dir / "log");
            ASSERT_EQ(std::system(build.c_str()), 0) << read_file(dir / "log");
            ASSERT_EQ(std::system((quote(dir / "t") + " > " + quote(dir / "out")).c_str()), 0);
            expect_target_output(words_of(read_file(dir / "out")), row, "float", inputs, text);

            // The stated figures are the file's own: the grid's largest difference and the cost.
            const InterchangeForm form = interchange_form(row, 1);
            const double largest =
                testing::largest_grid_difference(row, form.error_range, form.rate_range, [&](double e, double de) {
                    return c_output<float>(row, static_cast<float>(e), static_cast<float>(de));
                });
            EXPECT_EQ(stated(text, "grid of the input ranges: "), largest);
            EXPECT_GT(largest, 0);
            EXPECT_LT(largest, 1e-3);
            EXPECT_LT(std::fabs(stated(text, "cost difference: ")), 1e-3);
            if (row == tuned_row()) {  // the manual's figures
                EXPECT_NEAR(largest, 1.3e-4, 0.05e-4);
                EXPECT_NEAR(stated(text, "random inputs of those ranges: "), 7.8e-4, 0.05e-4);
                EXPECT_NEAR(stated(text, "cost difference: "), -1.2e-4, 0.05e-4);
            }
        }
    }
}

// A breakpoint beyond the largest float cannot be a float constant: refused, the reason said.
TEST(CFloatExport, BreakpointBeyondFloatIsRefused) {
    ControllerDocument document;
    document.row = testing::make_row({-3, -2, -1, 0, 1, 2, 1e39}, {-1, -0.5, -0.1, 0, 0.1, 0.5, 1},
                                     {-30, -20, -10, 0, 10, 20, 30});
    EXPECT_EQ(export_fault(*find_c_export("float"), document), "breakpoint 6 is beyond the largest float");
    EXPECT_EQ(export_fault(*find_c_export("double"), document), "");
}

// 32-bit ARM with hardware floating point, under qemu-user: the double file is the
// program's controller bit for bit, the float file its own arithmetic; both self-checks pass.
TEST(SmallTargets, ArmhfUnderQemuComputesWhatThisProgramDoes) {
    if (!have("arm-linux-gnueabihf-gcc") || !have("qemu-arm")) {
        GTEST_SKIP() << "arm-linux-gnueabihf-gcc or qemu-arm is not installed (Debian gcc-arm-linux-gnueabihf, "
                        "qemu-user): the exports are not run on 32-bit ARM";
    }
    TempDir dir;
    for (const ParameterSet& row : {tuned_row(), testing::awkward_rows()[7]}) {
        for (const std::string type : {"double", "float", "q15", "q31"}) {
            SCOPED_TRACE(type);
            const TargetCase c = target_case(dir, row, type);
            write_file(dir / "main.c",
                       driver(type, c.inputs, "#include <stdio.h>\nstatic void put(char c) { putchar(c); }\n"));
            const std::string build = "arm-linux-gnueabihf-gcc -std=c99 -Wall -Wextra -pedantic -Werror -O2 "
                                      "-mfpu=vfpv3-d16 -mfloat-abi=hard -static -o " +
                                      quote(dir / "t") + " " + quote(dir / "main.c") + " " + quote(dir / "c.c") +
                                      " 2>" + quote(dir / "log");
            ASSERT_EQ(std::system(build.c_str()), 0) << read_file(dir / "log");
            ASSERT_EQ(std::system(("qemu-arm " + quote(dir / "t") + " > " + quote(dir / "out")).c_str()), 0);
            if (c.fixed) {
                EXPECT_EQ(words_of(read_file(dir / "out")), c.here);
            } else {
                expect_target_output(words_of(read_file(dir / "out")), row, type.c_str(), c.inputs, c.text);
            }
        }
    }
}

// An 8-bit AVR (ATmega328P at 16 MHz) under simavr: its double is a float, so the float and
// fixed-point files are the ones for it; the double file refuses to build there. Each prints
// the self-check, the outputs (the float file's this program's float arithmetic, the fixed
// files' the integers they give here) and the cycles of 16 timed calls, counted by the
// chip's 16-bit timer.
TEST(SmallTargets, AvrUnderSimavrComputesWhatThisProgramDoes) {
    if (!have("avr-gcc") || !have("simavr")) {
        GTEST_SKIP() << "avr-gcc or simavr is not installed (Debian gcc-avr, avr-libc, simavr): the float "
                        "export is not run on an 8-bit AVR";
    }
    TempDir dir;
    const ParameterSet row = tuned_row();
    write_file(dir / "d.c", export_text(row, "double"));
    const std::string refused = "avr-gcc -std=c99 -mmcu=atmega328p -Os -c -o " + quote(dir / "d.o") + " " +
                                quote(dir / "d.c") + " 2>" + quote(dir / "dlog");
    EXPECT_NE(std::system(refused.c_str()), 0);
    EXPECT_NE(read_file(dir / "dlog").find("double must be IEEE 754 binary64"), std::string::npos);

    for (const std::string type : {"float", "q15", "q31"}) {
        SCOPED_TRACE(type);
        const TargetCase c = target_case(dir, row, type);
        const std::string setup = "#include <avr/io.h>\n#include <avr/interrupt.h>\n#include <avr/sleep.h>\n"
                                  "static volatile uint16_t overflows;\nISR(TIMER1_OVF_vect) { ++overflows; }\n"
                                  "volatile " + c_value(type).value + " sink;\n";
        const std::string put = "static void put(char c) { while (!(UCSR0A & (1 << UDRE0))) {} UDR0 = c; }\n";
        const std::string finish = R"(    TCCR1A = 0; TCCR1B = 1; TIMSK1 = 1; overflows = 0; TCNT1 = 0; sei();
    for (i = 0; i < 16; ++i) {
        memcpy(&e, &inputs[i * 7 % (sizeof inputs / sizeof inputs[0])][0], sizeof e);
        memcpy(&de, &inputs[i * 7 % (sizeof inputs / sizeof inputs[0])][1], sizeof de);
        sink = fuzzytune_output(e, de);
    }
    cli();
    hex(((unsigned long long)overflows << 16) | TCNT1, 8);
    sleep_cpu();
)";
        write_file(dir / "main.c", driver(type, c.inputs, put, setup, "UCSR0B = (1 << TXEN0);", finish));
        const std::string flags = " -std=gnu99 -Wall -Werror -mmcu=atmega328p -Os ";
        const std::string build = "avr-gcc" + flags + "-o " + quote(dir / "t.elf") + " " + quote(dir / "main.c") +
                                  " " + quote(dir / "c.c") + " 2>" + quote(dir / "log") + " && avr-gcc" + flags +
                                  "-c -o " + quote(dir / "c.o") + " " + quote(dir / "c.c") + " && avr-size " +
                                  quote(dir / "c.o") + " > " + quote(dir / "size");
        ASSERT_EQ(std::system(build.c_str()), 0) << read_file(dir / "log");
        const std::string run = "timeout 120 simavr -m atmega328p -f 16000000 " + quote(dir / "t.elf") + " > " +
                                quote(dir / "out") + " 2>&1";
        ASSERT_EQ(std::system(run.c_str()), 0) << read_file(dir / "out");
        std::vector<std::string> words = words_of(read_file(dir / "out"));
        ASSERT_FALSE(words.empty()) << read_file(dir / "out");
        const unsigned long long cycles = std::strtoull(words.back().c_str(), nullptr, 16);
        words.pop_back();
        if (c.fixed) {
            EXPECT_EQ(words, c.here);
        } else {
            expect_target_output(words, row, "float", c.inputs, c.text);
        }
        // A call takes some thousands of cycles, not millions.
        EXPECT_GT(cycles / 16, 500u);
        EXPECT_LT(cycles / 16, 200000u);
        const unsigned long text_bytes = testing::object_size(read_file(dir / "size"));
        std::printf("AVR ATmega328P, avr-gcc -Os, %s: the export's object %lu bytes of code and constants; "
                    "%llu cycles per call (16 calls)\n",
                    type.c_str(), text_bytes, cycles / 16);
    }
}

}  // namespace
}  // namespace fuzzytune
