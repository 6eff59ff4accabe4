#pragma once

#include <string>
#include <vector>

#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune {

// A format the final best controller of a run, or an evaluated one, is exported in. Each
// format is one file of this folder defining its entry; ExportFormats.cpp lists them. The
// option's row, the path checks, the run's sink and the evaluation's write all come from the
// entry.
struct ExportFormat {
    const char* name;    // in messages: "<name> export: ..."
    const char* option;  // names the file; its value is a path
    // The file computes bit for bit what this program's controller does. Otherwise it states
    // its measured deviation from that controller in its top comment.
    bool exact;
    // The path is checked (check_writable_path) before anything is written; otherwise a path
    // that cannot take the file fails only when the file is written, after the run.
    bool checked_first;
    const char* refusal;  // why a document with a fault is not written: "would not compile"
    std::string (*text)(const ControllerDocument& document);
    // What beyond the common checks keeps a document from being written in this format, or
    // ""; nullptr: nothing.
    std::string (*fault)(const ControllerDocument& document);
    // The option's piece of the usage line (a leading line break starts a new line) and its
    // help line, one line a '\n' (see OptionRow).
    const char* synopsis;
    const char* help;
    // Also writes the linear references, pd and pd:force=own; otherwise the breakpoints only.
    bool linear_structures = false;
    // Why it never can write them, in messages; nullptr: not yet.
    const char* linear_refusal = nullptr;
    // Where set, it alone says which structures the format writes: why it cannot write
    // `structure`, in messages, or "" when it writes it (the interchange formats).
    std::string (*refuses)(const ControllerStructure& structure) = nullptr;
};

// Every format, in the order their options are listed and their files written.
[[nodiscard]] const std::vector<const ExportFormat*>& export_formats();

// The format named `name` ("C", "FLL", ...), or nullptr.
[[nodiscard]] const ExportFormat* find_export_format(const std::string& name);

// The C export in the number type `type` names (--c-type: double, float, q15, q31), or
// nullptr. double is the C export of the list; the others are written in its place.
[[nodiscard]] const ExportFormat* find_c_export(const std::string& type);

// The names find_c_export takes, in messages: "double, float, q15 or q31".
[[nodiscard]] const char* c_export_types();

}  // namespace fuzzytune
