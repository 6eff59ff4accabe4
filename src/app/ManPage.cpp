#include "app/ManPage.hpp"

#include <cstring>

#include "app/CommandLine.hpp"
#include "app/OptionTable.hpp"

namespace fuzzytune {

namespace {
// Text as roff prints it literally: backslashes escaped, minus signs as minus signs (so that
// an option copied from the page still works) and no line taken for a request.
std::string roff(const std::string& text) {
    std::string out;
    bool line_start = true;
    for (const char c : text) {
        if (line_start && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        line_start = c == '\n';
    }
    return out;
}

// A help text's continuation lines joined into one paragraph.
std::string paragraph(const char* help) {
    std::string text = help;
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

std::string label(const OptionRow& row) {
    std::string text = "\\fB" + roff(row.name) + "\\fR";
    if (row.value_name != nullptr) {
        text += " \\fI" + roff(row.value_name) + "\\fR";
    }
    return text;
}

// A row shown in the previous row's synopsis as its alternative ("[--a | --b]") continues
// that row's help line, and the two share one entry.
bool alternative_of(const OptionRow& previous, const OptionRow& row) {
    return previous.synopsis != nullptr && std::strstr(previous.synopsis, (std::string("| ") + row.name).c_str());
}

// The usage lines of --help, without "usage:", and its paragraph about the program: the
// text before the first blank line and the text after it up to the next.
struct HelpParts {
    std::string synopsis;
    std::string about;
};

HelpParts help_parts() {
    const std::string usage = usage_text();
    const std::size_t blank = usage.find("\n\n");
    const std::size_t about_end = usage.find("\n\n", blank + 2);
    HelpParts parts;
    std::size_t at = 0;
    while (at < blank + 1) {
        const std::size_t end = usage.find('\n', at);
        std::string line = usage.substr(at, end - at);
        line.erase(0, line.find_first_not_of(' '));
        if (line.compare(0, 7, "usage: ") == 0) {
            line.erase(0, 7);
        }
        // A line that continues the one before starts with an option, not the program name.
        parts.synopsis += (line.compare(0, 10, "fuzzytune ") == 0 ? "" : "          ") + roff(line) + "\n";
        at = end + 1;
    }
    parts.about = roff(usage.substr(blank + 2, about_end + 1 - (blank + 2)));
    return parts;
}
}  // namespace

std::string man_page() {
    std::string version = kVersion;
    version = version.substr(version.find(' ') + 1);
    version.pop_back();  // its line break
    std::string page = ".TH FUZZYTUNE 1 \"\" \"fuzzytune " + version + "\" \"User Commands\"\n";
    page += ".nh\n.ad l\n";  // options are not hyphenated
    page += ".SH NAME\nfuzzytune \\- tune a fuzzy pendulum controller with a genetic algorithm\n";
    const HelpParts help = help_parts();
    page += ".SH SYNOPSIS\n.nf\n" + help.synopsis + ".fi\n";
    page += ".SH DESCRIPTION\n" + help.about;
    page += ".SH OPTIONS\n";
    const std::vector<OptionRow>& rows = option_table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string labels = label(rows[i]);
        std::string help = paragraph(rows[i].help);
        while (i + 1 < rows.size() && alternative_of(rows[i], rows[i + 1])) {
            ++i;
            labels += ", " + label(rows[i]);
            help += " " + paragraph(rows[i].help);
        }
        page += ".TP\n" + labels + "\n" + roff(help) + "\n";
    }
    page +=
        ".SH EXIT STATUS\n"
        ".TP\n0\nthe run ended normally, also when a stopping rule ended it\n"
        ".TP\n1\na failure while running: a file, stream or memory failure\n"
        ".TP\n2\nbad input: a bad option, setting, checkpoint or controller file; nothing is written\n"
        ".TP\n130, 143\nstopped by SIGINT or SIGTERM\n"
        ".TP\n141\nstopped because standard output's reader went away\n"
        ".SH FILES\n"
        ".TP\n\\fIFOLDER\\fR/Veltrano_Genetic_Algorithm.txt\n"
        "the log: the best cost of every generation, one a line\n"
        ".SH SEE ALSO\n"
        "The manual, \\fImanual.md\\fR, and the maintainers' notes, \\fIdesign.md\\fR, in the\n"
        "program's documentation folder (\\fIshare/doc/fuzzytune\\fR under the installation prefix).\n";
    return page;
}

}  // namespace fuzzytune
