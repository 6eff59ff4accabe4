#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Request.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/files/OutputPaths.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "search/Methods.hpp"
#include "tuner/GenerationSink.hpp"
#include "tuner/Run.hpp"

namespace fuzzytune {

// What is checked of an output's path before anything is written, besides that it is no other
// output's file, as bits. The checks go kind by kind in this order, each over the outputs in
// the table's order, so that of several faults the same one is named whichever are given.
enum PathCheck : unsigned {
    kCheckReportName = 1u << 0,   // ends in .json or .csv (report_format)
    kCheckAppend = 1u << 1,       // can take an appended line (check_summary_path)
    kCheckWritable = 1u << 2,     // can take a new file (check_writable_path)
    kCheckReplaceable = 1u << 3,  // as kCheckWritable, or a device or FIFO (check_replaceable_path)
};

// What a run's sinks are made from.
struct OutputRow;
struct SinkContext;

// The format an export's row writes in: its own, or for the C export the one --c-type names.
[[nodiscard]] const ExportFormat& export_format_of(const OutputRow& row, const Outputs& outputs);

struct SinkContext {
    const Run& run;
    const MethodChoice& method;
    std::uint32_t seed;
    const std::string& folder;      // the log's
    const TrainingPlan* training;   // the run's scenario set and box, or nullptr
    const Outputs& outputs;
    std::FILE* err;
};

struct OutputRow;
using SinkMaker = std::unique_ptr<GenerationSink> (*)(const SinkContext& context, const NamedFile& file,
                                                     const OutputRow& row);

// An output file an option names: where the request keeps its path, the modes that write it,
// the checks of its path, and the sink that writes it during a run. Parsing, the path checks
// of a run, an evaluation and a comparison, and the run's sinks all read the table; what an
// evaluation or a comparison writes, and when, is their own.
struct OutputRow {
    const char* option;
    NamedFile Outputs::*member;   // nullptr for an export, whose file is in Outputs::exports
    const ExportFormat* format;   // an export's format, else nullptr
    unsigned modes;               // ModeBits
    unsigned checks;              // PathCheck bits
    SinkMaker sink;               // nullptr: no sink (the summary is appended after the run)
};

// Every output, in the order of the clash checks and of the run's sinks.
[[nodiscard]] const std::vector<OutputRow>& output_table();

// The row of `option`; the option must be an output's.
[[nodiscard]] const OutputRow& output_row(const std::string& option);

[[nodiscard]] NamedFile& output_file(Outputs& outputs, const OutputRow& row);
[[nodiscard]] const NamedFile& output_file(const Outputs& outputs, const OutputRow& row);

// The outputs of `mode` (a ModeBit) given, by their options, in the table's order.
[[nodiscard]] std::vector<NamedPath> given_output_paths(const Outputs& outputs, unsigned mode);

// Throws Failure (exit status 2) for the first output of `mode` given whose path fails its
// checks; called after the clash check, before anything is written.
void check_output_paths(const Outputs& outputs, unsigned mode);

// Adds the sinks of the outputs given for a run, in the table's order, with `console` right
// after the trace's: the console's block has always come after the trace file's write.
void add_output_sinks(std::vector<std::unique_ptr<GenerationSink>>& sinks, const SinkContext& context,
                      std::unique_ptr<GenerationSink> console);

}  // namespace fuzzytune
