/*
 * Keeps one table of output options and answers from it which file an option names, which paths
 * need checking and which sinks a run gets. Rows with a member pointer find their file directly in
 * Outputs; export rows find theirs by their format's place in export_formats(). The table's order
 * is behaviour, not layout: it decides which faulty path is reported first and in what order the
 * sinks are added. The path functions take the mode as a bit and pass over rows that lack it or
 * whose file was not given.
 */
#include "app/OutputTable.hpp"

#include <algorithm>
#include <stdexcept>

#include "app/OptionTable.hpp"
#include "base/Failure.hpp"
#include "io/checkpoint/CheckpointSink.hpp"
#include "io/controller/ControllerSinks.hpp"
#include "io/controller/FrontFile.hpp"
#include "io/export/ExportSink.hpp"
#include "io/picture/PictureSink.hpp"
#include "io/scenario/AssessmentReport.hpp"
#include "io/summary/SummaryFile.hpp"
#include "io/text/StatsFile.hpp"
#include "io/text/TraceFile.hpp"

namespace fuzzytune {

namespace {
// add_output_sinks tests rows against this mask, so a row with neither bit gets no sink there even
// when its file is given.
constexpr unsigned kRun = kModeTune | kModeResume;
constexpr unsigned kWritten = kRun | kModeEvaluate;

std::unique_ptr<GenerationSink> trace_sink(const SinkContext& c, const NamedFile& file, const OutputRow&) {
    return std::make_unique<TraceFile>(file.path, c.err);
}

std::unique_ptr<GenerationSink> picture_sink(const SinkContext& c, const NamedFile& file, const OutputRow&) {
    // The built-in GA is passed as an empty text here, whereas best_sink and front_sink pass it as
    // no value at all.
    return std::make_unique<PictureSink>(file.path, c.run.settings(), c.seed, c.err, c.training,
                                         c.method.is_ga() ? std::string() : c.method.text());
}

std::unique_ptr<GenerationSink> best_sink(const SinkContext& c, const NamedFile& file, const OutputRow&) {
    return std::make_unique<BestFileSink>(file.path, c.run.settings(), c.seed, c.err,
                                          c.method.is_ga() ? std::nullopt : std::optional(c.method.text()),
                                          c.training);
}

std::unique_ptr<GenerationSink> front_sink(const SinkContext& c, const NamedFile& file, const OutputRow&) {
    return std::make_unique<FrontFileSink>(file.path, c.run.settings(), c.seed, c.err,
                                           c.method.is_ga() ? std::nullopt : std::optional(c.method.text()),
                                           c.training);
}

// After every other output of its generation: a checkpoint is taken once they are out.
std::unique_ptr<GenerationSink> checkpoint_sink(const SinkContext& c, const NamedFile& file, const OutputRow&) {
    // Without a training plan the text stays empty, and resume_run parses a saved training text
    // only when it is not empty.
    return std::make_unique<CheckpointSink>(file.path, c.run, c.folder, c.outputs.checkpoint_every,
                                            c.training != nullptr ? training_json(*c.training, true) : "");
}

std::unique_ptr<GenerationSink> stats_sink(const SinkContext& c, const NamedFile& file, const OutputRow&) {
    return std::make_unique<StatsFile>(file.path, c.run);
}

// Last: an export writes only when the run ends, and its failure ends the program.
std::unique_ptr<GenerationSink> export_sink(const SinkContext& c, const NamedFile& file, const OutputRow& row) {
    // One maker serves every export row, so the format has to come from the row. Without a
    // training plan the default structure is used.
    return std::make_unique<ExportSink>(export_format_of(row, c.outputs), file.path, c.run.settings(), c.seed,
                                        c.training != nullptr ? *c.training->structure : default_structure());
}

std::vector<OutputRow> make_table() {
    // option, member, format, modes, checks, sink
    std::vector<OutputRow> rows = {
        {"--trace", &Outputs::trace, nullptr, kWritten, 0, trace_sink},
        {"--plot", &Outputs::picture, nullptr, kWritten | kModeCompare, 0, picture_sink},
        {"--best", &Outputs::best, nullptr, kRun, 0, best_sink},
        {"--front", &Outputs::front, nullptr, kRun, 0, front_sink},
        {"--checkpoint", &Outputs::checkpoint, nullptr, kRun, 0, checkpoint_sink},
        {"--stats", &Outputs::stats, nullptr, kModeTune, kCheckWritable, stats_sink},
    };
    // The null member sends file_of to the format's place in the list. A format without
    // checked_first gets no check bits, so check_output_paths passes over its file.
    for (const ExportFormat* format : export_formats()) {
        rows.push_back({format->option, nullptr, format, kWritten, format->checked_first ? kCheckWritable : 0u,
                        export_sink});
    }
    // These rows have no sink. For --summary the null sink alone keeps add_output_sinks from
    // making one, since its modes include a run's.
    rows.insert(rows.end(), {
        {"--summary", &Outputs::summary, nullptr, kRun, kCheckAppend, nullptr},
        {"--report", &Outputs::report, nullptr, kModeEvaluate, kCheckReportName | kCheckReplaceable, nullptr},
        {"--trace-csv", &Outputs::trace_csv, nullptr, kModeEvaluate, kCheckReplaceable, nullptr},
    });
    return rows;
}

// An export's file is at its format's place in the list.
template <typename AnyOutputs>
auto& file_of(AnyOutputs& outputs, const OutputRow& row) {
    // AnyOutputs is Outputs or const Outputs, so one body serves both overloads of output_file and
    // the reference returned is const just when the outputs are.
    if (row.member != nullptr) {
        return outputs.*row.member;
    }
    const std::vector<const ExportFormat*>& formats = export_formats();
    // The search compares addresses, so a row must hold the very pointer that export_formats()
    // lists. The third format, for example, is at offset 2 and its file is exports.at(2).
    const auto at = std::find(formats.begin(), formats.end(), row.format);
    if (at == formats.end()) {
        throw std::logic_error(std::string("no export format of ") + row.option);
    }
    return outputs.exports.at(static_cast<std::size_t>(at - formats.begin()));
}

// Takes a single PathCheck bit; several bits combined would match no case and check nothing.
void check_path(unsigned check, const NamedFile& file) {
    switch (check) {
    case kCheckReportName:
        if (!report_format(file.path)) {
            throw Failure(kExitUsage, "option " + file.option + " needs a file name ending in .json or .csv, got '" +
                                          file.path + "'");
        }
        break;
    case kCheckAppend:
        check_summary_path(file.option, file.path);
        break;
    case kCheckWritable:
        check_writable_path(file.option, file.path);
        break;
    case kCheckReplaceable:
        check_replaceable_path(file.option, file.path);
        break;
    }
}
}  // namespace

// Meant for export rows only, as the others hold a null format. The row keeps the listed C format
// even when another is chosen, because file_of looks its file up by that pointer.
const ExportFormat& export_format_of(const OutputRow& row, const Outputs& outputs) {
    return row.format == find_export_format("C") && outputs.c_export != nullptr ? *outputs.c_export : *row.format;
}

const std::vector<OutputRow>& output_table() {
    // Built on the first call and kept until the program exits, so references to its rows stay
    // valid.
    static const std::vector<OutputRow> table = make_table();
    return table;
}

// An unknown option is a mistake in the calling code, not in the user's input, hence logic_error
// and not Failure.
const OutputRow& output_row(const std::string& option) {
    for (const OutputRow& row : output_table()) {
        if (option == row.option) {
            return row;
        }
    }
    throw std::logic_error("no output has the option " + option);
}

const NamedFile& output_file(const Outputs& outputs, const OutputRow& row) { return file_of(outputs, row); }
NamedFile& output_file(Outputs& outputs, const OutputRow& row) { return file_of(outputs, row); }

std::vector<NamedPath> given_output_paths(const Outputs& outputs, unsigned mode) {
    std::vector<NamedPath> paths;
    for (const OutputRow& row : output_table()) {
        const NamedFile& file = output_file(outputs, row);
        // With kModeCompare, for instance, only the --plot row can pass.
        if ((row.modes & mode) != 0 && file.given()) {
            paths.push_back({file.option, file.path});
        }
    }
    return paths;
}

void check_output_paths(const Outputs& outputs, unsigned mode) {
    // The kind of check is the outer loop, so an evaluation given --report out.txt and an
    // unwritable export file reports the name of the report first, although the export's row comes
    // earlier.
    for (const unsigned check : {kCheckReportName, kCheckAppend, kCheckWritable, kCheckReplaceable}) {
        for (const OutputRow& row : output_table()) {
            const NamedFile& file = output_file(outputs, row);
            if ((row.modes & mode) != 0 && (row.checks & check) != 0 && file.given()) {
                check_path(check, file);
            }
        }
    }
}

void add_output_sinks(std::vector<std::unique_ptr<GenerationSink>>& sinks, const SinkContext& context,
                      std::unique_ptr<GenerationSink> console) {
    for (const OutputRow& row : output_table()) {
        const NamedFile& file = output_file(context.outputs, row);
        if (row.sink != nullptr && (row.modes & kRun) != 0 && file.given()) {
            sinks.push_back(row.sink(context, file, row));
        }
        // Outside the test above, so the console is added even when no trace file was given. Only
        // one row has this member, so the pointer is moved from once.
        if (row.member == &Outputs::trace) {
            sinks.push_back(std::move(console));
        }
    }
}

}  // namespace fuzzytune
