/*
 * Reads a controller from a file or a string and writes it as JSON. read_controller_file loads a
 * regular file of bounded size and passes its text to parse_controller, whose look at the first
 * character that is not white space chooses between parse_json and parse_text. Both fill a
 * ControllerDocument and throw Failure at the first thing wrong. controller_json writes the form
 * that parse_json reads, so a key, type or range changed in one has to change in the other.
 * controller_fault is the check a caller makes before writing.
 */
#include "io/controller/ControllerDocument.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Failure.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "io/controller/ControllerNumber.hpp"
#include "io/json/StrictJson.hpp"
#include "tuner/SettingsFault.hpp"

namespace fuzzytune {

namespace {
// Far beyond any controller file, so that a device or a wrong file is not read into memory;
// room for the scenarios of a set file a run was tuned on (see training_json).
constexpr std::size_t kMaxControllerFileSize = 16u << 20;

// Since this never returns, the checks below need no else branch: code after a failed lookup may
// use the iterator, and the switch in parse_text cannot fall through from one fault to the next.
[[noreturn]] void refuse(const std::string& name, const std::string& what) {
    throw Failure(kExitUsage, "controller file '" + name + "': " + what);
}

// Deeper than any controller file is nested (two levels: the document and its groups and
// settings), yet shallow enough for everything that walks a document recursively.
constexpr int kMaxDepth = 32;

// A value as the message shows it: long ones cut short.
std::string shown(const std::string& text) { return text.size() <= 40 ? text : text.substr(0, 37) + "..."; }

// A scalar as the document writes it; an array or an object only by its kind, since writing
// one out could take as long and as deep as the document itself.
std::string shown(const nlohmann::json& value) {
    if (value.is_array()) {
        return "an array";
    }
    if (value.is_object()) {
        return "an object";
    }
    // The quotes of a dumped string count towards the length. A value of 41 characters comes out
    // as its first 37 and three dots, 40 in all.
    return shown(value.dump());
}

std::string quoted_key(const char* key) { return std::string("key \"") + key + "\""; }

// The document's value of `key` as an int in lo ... hi.
long long integer_at(const nlohmann::json& object, const char* key, long long lo, long long hi,
                     const std::string& name, const std::string& where) {
    // `where` is the finished wording for the key, nested path included, so that "settings"
    // members can be named in full.
    const auto it = object.find(key);
    if (it == object.end()) {
        refuse(name, "missing " + where);
    }
    // The library keeps a whole number without a minus sign as unsigned and one with it as signed,
    // hence two tests. The unsigned one compares before any conversion: 18446744073709551615 cast
    // to long long first would turn into -1. A number written 3.0 is a floating one and is
    // refused.
    const bool fits = (it->is_number_unsigned() && it->get<unsigned long long>() <= static_cast<unsigned long long>(hi)) ||
                      (it->is_number_integer() && !it->is_number_unsigned() && it->get<long long>() >= lo &&
                       it->get<long long>() <= hi);
    if (!fits) {
        refuse(name, where + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", got " + shown(*it));
    }
    return it->get<long long>();
}

// Copies one named array into the row. Parameters are numbered through the whole structure, so
// value i of a group is parameter g.first + i, and parameter_slot turns that into a place in the
// row, which also holds the cost.
void read_group(const nlohmann::json& document, const ParameterGroup& g, ControllerDocument& out,
                const std::string& name) {
    const char* key = g.name;
    const auto it = document.find(key);
    if (it == document.end()) {
        refuse(name, "missing " + quoted_key(key));
    }
    // The exact length is settled before any element is read, so the loop can index up to g.count
    // without a bounds check of its own.
    if (!it->is_array() || it->size() != static_cast<std::size_t>(g.count)) {
        refuse(name, quoted_key(key) + " needs an array of exactly " +
                         (g.count == 7 ? std::string("seven") : std::to_string(g.count)) + " numbers, got " +
                         (it->is_array() ? std::to_string(it->size()) + " values" : std::string(it->type_name())));
    }
    for (int i = 0; i < g.count; ++i) {
        const nlohmann::json& value = (*it)[static_cast<std::size_t>(i)];
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
            refuse(name, quoted_key(key) + (g.ascending ? ": breakpoint " : ": value ") + std::to_string(i) + " is not a finite number: " +
                             shown(value));
        }
        out.row[static_cast<std::size_t>(parameter_slot(g.first + i))] = value.get<double>();
    }
}

// Parses `text` with three rules of this format on top of JSON's: no key twice in an object,
// no deeper nesting than kMaxDepth, and every number read by the grammar both forms share.
nlohmann::json parse_document(const std::string& text, const std::string& name) {
    // The tokens are collected before parsing because the callback sees only converted values,
    // from which neither the spelling of -0 nor a number that underflowed to 0 can be told.
    const std::vector<std::string> numbers = json_number_tokens(text);
    std::size_t next_number = 0;
    StrictJson rules(kMaxDepth);
    using Event = nlohmann::json::parse_event_t;
    const auto check = [&](int depth, Event event, nlohmann::json& parsed) {
        if (const std::string fault = rules.check(depth, event, parsed); !fault.empty()) {
            const bool deep = event == Event::object_start || event == Event::array_start;
            refuse(name, fault + (deep ? "; a controller file has two" : ""));
        }
        switch (event) {
        case Event::value:
            // Number values arrive in text order, so the nth one belongs to the nth token. The
            // counter must advance once for each number, including those whose value is then left
            // alone, or every later number would be compared with a wrong token.
            if (parsed.is_number() && next_number < numbers.size()) {
                const std::string& token = numbers[next_number++];
                const NumberReading reading = read_number(token);
                // Without this, 1e-999 would be taken as a plain 0 and the controller would
                // quietly differ from what the file says.
                if (reading.fault == NumberFault::too_small) {
                    refuse(name, "number " + shown(token) + " is too small for a double: it is not 0 but would read as 0");
                }
                const double value = parsed.get<double>();
                // Only where the library's reading differs (an integer -0): the rest keep
                // their type, so whole numbers stay whole.
                if (reading.fault == NumberFault::none &&
                    std::memcmp(&value, &reading.value, sizeof value) != 0) {
                    parsed = reading.value;
                }
            }
            break;
        default:
            break;
        }
        // Returning false would make the library drop the value from the document, so a bad value
        // is refused by throwing instead.
        return true;
    };
    try {
        return nlohmann::json::parse(text, check);
    } catch (const nlohmann::json::exception& error) {
        // The library's text after its "[json.exception...] " tag says where and what: the
        // line and column of a syntax error, the number of one that overflows.
        const std::string what = error.what();
        // When the tag is missing, the library's text is shown whole; otherwise the two characters
        // of "] " are skipped with it.
        const std::size_t tag_end = what.find("] ");
        refuse(name, "malformed JSON: " + (tag_end == std::string::npos ? what : what.substr(tag_end + 2)));
    }
}

// The order matters: format and version are settled before any other key is judged, and the
// structure before the groups, since it decides which arrays must be there. Keys not looked up
// here are ignored.
ControllerDocument parse_json(const std::string& text, const std::string& name) {
    const nlohmann::json document = parse_document(text, name);
    if (!document.is_object()) {
        refuse(name, std::string("the JSON document is ") + document.type_name() + ", not an object");
    }
    const auto format = document.find("format");
    if (format == document.end()) {
        refuse(name, "missing " + quoted_key("format"));
    }
    // The type test comes first because get<std::string>() throws the library's own exception on a
    // value that is not a string.
    if (!format->is_string() || format->get<std::string>() != kControllerFormat) {
        refuse(name, quoted_key("format") + " is " + shown(*format) + ", expected \"" + kControllerFormat + "\"");
    }
    const auto version = document.find("version");
    if (version == document.end()) {
        refuse(name, "missing " + quoted_key("version"));
    }
    // The version has to be written as a whole number: 1 is accepted, while 1.0 and "1" are
    // refused.
    if (!version->is_number_integer() || version->get<long long>() != kControllerVersion) {
        refuse(name, quoted_key("version") + " is " + shown(*version) + "; this program reads version " +
                         std::to_string(kControllerVersion));
    }

    ControllerDocument out;
    if (const auto controller = document.find("controller"); controller != document.end()) {
        // A value that is not a string takes the same path as an unknown name, so both get the
        // message that lists the structures. With no "controller" key the default structure stays.
        const ControllerStructure* structure =
            controller->is_string() ? find_structure(controller->get<std::string>()) : nullptr;
        if (structure == nullptr) {
            refuse(name, quoted_key("controller") + " is " + shown(*controller) + ", not a structure (" +
                             structure_names() + ")");
        }
        out.structure = structure;
    }
    for (const ParameterGroup& g : out.structure->groups()) {
        read_group(document, g, out, name);
    }
    // The row starts out as zeros, and a cost of 0 would read as a perfect controller. NaN marks
    // it unknown until the file gives a number; an explicit null, as controller_json writes,
    // leaves it so.
    out.row[kCostSlot] = std::nan("");
    if (const auto cost = document.find("cost"); cost != document.end()) {
        if (!cost->is_number() && !cost->is_null()) {
            refuse(name, quoted_key("cost") + " needs a number or null, got " + shown(*cost));
        }
        if (cost->is_number()) {
            out.row[kCostSlot] = cost->get<double>();
        }
    }
    if (document.contains("generation")) {
        out.generation = static_cast<int>(integer_at(document, "generation", 0, INT_MAX, name, quoted_key("generation")));
    }
    if (document.contains("seed")) {
        // The upper limit is the largest 32-bit unsigned value, so the cast cannot change the
        // seed.
        out.seed = static_cast<std::uint32_t>(integer_at(document, "seed", 0, 4294967295LL, name, quoted_key("seed")));
    }
    if (const auto settings = document.find("settings"); settings != document.end()) {
        if (!settings->is_object()) {
            refuse(name, quoted_key("settings") + " needs an object, got " + shown(*settings));
        }
        Settings s;
        // The two arrays are matched by position, so a new setting has to go at the same place in
        // both and raise the loop's limit. Once "settings" is present, all four keys are required.
        int* const fields[] = {&s.pop_size, &s.mutation, &s.new_pop, &s.iteration};
        const char* const keys[] = {"population", "mutants", "immigrants", "generations"};
        for (int i = 0; i < 4; ++i) {
            *fields[i] = static_cast<int>(
                integer_at(*settings, keys[i], 0, INT_MAX, name, "key \"settings\"." + std::string(keys[i])));
        }
        // integer_at has only checked each number's own range; this judges the four together by
        // the run's rules.
        if (const std::string fault = settings_fault(s); !fault.empty()) {
            refuse(name, quoted_key("settings") + " holds settings this program refuses: " + fault);
        }
        out.settings = s;
    }
    if (const auto method = document.find("method"); method != document.end()) {
        if (!method->is_string() || method->get<std::string>().empty()) {
            refuse(name, quoted_key("method") + " needs the method as --method takes it, got " + shown(method->dump()));
        }
        out.method = method->get<std::string>();
    }
    if (const auto training = document.find("training"); training != document.end()) {
        const std::string context = "controller file '" + name + "'";
        try {
            // The plan is turned back into text because parse_training takes text. The context
            // goes along so that its own messages can already begin with the controller file's
            // name.
            out.training = parse_training(training->dump(), context);
        } catch (const Failure& failure) {
            // A scenario file the training names may be refused on its own terms: say which
            // controller file named it.
            if (std::string(failure.what()).rfind(context + ": ", 0) == 0) {
                // The message already names this controller file, so adding the context again
                // would only repeat it.
                throw;
            }
            throw failure.within(context);
        }
        // Structures are compared by address. The row was filled by the groups of out.structure,
        // so a plan for another structure would give its parameters a different meaning.
        if (out.training->structure != out.structure) {
            refuse(name, std::string("key \"training\" is of structure ") + out.training->structure->name() +
                             ", the controller of " + out.structure->name());
        }
    }
    return out;
}

// Breakpoints separated by white space, in slot order; the line of each is kept for messages.
ControllerDocument parse_text(const std::string& text, std::size_t start, const std::string& name) {
    ControllerDocument out;
    out.row[kCostSlot] = std::nan("");
    int count = 0;
    int line = 1;
    std::size_t at = start;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (std::isspace(c)) {
            // Only the line feed counts, so a line ending in a carriage return and a line feed is
            // still one line.
            line += c == '\n';
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const std::string token = text.substr(at, end - at);
        const std::string token_shown = "'" + shown(token) + "'";
        const std::string where = "line " + std::to_string(line) + ": ";
        // Tested before the token is read, so a 22nd token is refused whatever it holds, and the
        // store below never reaches slot 21, where the cost is kept.
        if (count == kBreakpointCount) {
            refuse(name, where + "a 22nd number " + token_shown + "; a controller is exactly 21 numbers");
        }
        const NumberReading reading = read_number(token);
        const std::string breakpoint = "breakpoint " + std::to_string(count) + " " + token_shown;
        switch (reading.fault) {
        case NumberFault::none:
            break;
        case NumberFault::too_large:
            refuse(name, where + breakpoint + " is not a finite number: it is too large for a double");
        case NumberFault::too_small:
            refuse(name, where + breakpoint + " is too small for a double: it is not 0 but would read as 0");
        case NumberFault::not_a_number: {
            // Spellings C would take for infinity or not a number are named as such.
            char* c_end = nullptr;
            // This only picks the message. "inf" is consumed whole and is not finite, so it gets
            // the first one; "0x10" is consumed whole but is 16, so it falls through to the hint
            // about how numbers are written.
            const double c_value = std::strtod(token.c_str(), &c_end);
            if (c_end == token.c_str() + token.size() && !std::isfinite(c_value)) {
                refuse(name, where + breakpoint + " is not a finite number");
            }
            refuse(name, where + token_shown +
                             " is not a number (numbers are written as in JSON, such as 12, -0.5 or 1.5e-3)");
        }
        }
        const double value = reading.value;
        // In this form the position is the slot itself, without parameter_slot, because only the
        // default structure's 21 breakpoints can be written this way.
        out.row[static_cast<std::size_t>(count++)] = value;
        at = end;
    }
    // Too many numbers were refused in the loop, so this catches too few, including an empty file,
    // which holds 0.
    if (count != kBreakpointCount) {
        refuse(name, "holds " + std::to_string(count) +
                         " numbers; a controller is exactly 21 (seven error, seven rate, seven output breakpoints)");
    }
    return out;
}
}  // namespace

// The ordered JSON type keeps keys as inserted, so the identifying keys come first in the file.
// Optional members that are not set are left out rather than written as null; parse_json would
// refuse a null in their place.
std::string controller_json(const ControllerDocument& document) {
    nlohmann::ordered_json j;
    j["format"] = kControllerFormat;
    j["version"] = kControllerVersion;
    if (document.structure != &default_structure()) {
        j["controller"] = document.structure->name();
    }
    for (const ParameterGroup& g : document.structure->groups()) {
        std::vector<double> values;
        for (int i = 0; i < g.count; ++i) {
            values.push_back(document.row[static_cast<std::size_t>(parameter_slot(g.first + i))]);
        }
        j[g.name] = std::move(values);
    }
    const double cost = document.row[kCostSlot];
    // JSON has no NaN or infinity, so an unknown cost becomes null, which parse_json turns back
    // into NaN.
    j["cost"] = std::isfinite(cost) ? nlohmann::ordered_json(cost) : nlohmann::ordered_json(nullptr);
    if (document.generation) {
        j["generation"] = *document.generation;
    }
    if (document.seed) {
        j["seed"] = *document.seed;
    }
    if (document.settings) {
        const Settings& s = *document.settings;
        j["settings"] = {{"population", s.pop_size},
                         {"mutants", s.mutation},
                         {"immigrants", s.new_pop},
                         {"generations", s.iteration}};
    }
    if (document.method) {
        j["method"] = *document.method;
    }
    if (document.training) {
        // Parsed again so that the plan is nested as an object; assigning the text would store it
        // as one long string.
        j["training"] = nlohmann::ordered_json::parse(training_json(*document.training, false));
    }
    // With the replace handler, a byte in a string that is not valid UTF-8 is written as the
    // replacement character; the default handler would throw and no file would be written.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

ControllerDocument parse_controller(const std::string& text, const std::string& name) {
    // A byte order mark, as some editors write, is skipped in either form (the JSON reader
    // skips it itself).
    const std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f", start);
    // An array is sent to the JSON reader too, although it is refused there: the message then says
    // that an object is needed instead of calling "[" a bad number.
    if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
        return parse_json(text, name);
    }
    return parse_text(text, start, name);
}

ControllerDocument read_controller_file(const std::string& path) {
    // Not blocking: a FIFO nobody writes to would hold the open for ever. What the descriptor
    // is decides, so that no swap after a check can slip another file in.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw Failure(kExitUsage, "cannot open controller file '" + path + "': " + std::strerror(errno));
    }
    // From here the stream owns the descriptor and closes it on every way out, exceptions
    // included; fd must not be closed separately after this succeeds.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
    if (!file) {
        // Saved before the close, which may set errno itself. A null pointer never runs the
        // deleter, so the descriptor has to be closed by hand.
        const int error = errno;
        ::close(fd);
        throw Failure(kExitUsage, "cannot open controller file '" + path + "': " + std::strerror(error));
    }
    struct stat status {};
    // Asking the open descriptor, not the path, ties the answer to the very file that is read
    // below.
    if (::fstat(fd, &status) != 0) {
        throw Failure(kExitUsage, "cannot read controller file '" + path + "': " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw Failure(kExitUsage, "cannot read controller file '" + path + "': " + std::strerror(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(path, "is not a regular file");
    }
    const auto too_large = [&path] {
        refuse(path, "is larger than " + std::to_string(kMaxControllerFileSize >> 20) +
                         " MiB; a controller file is a few hundred bytes, or a few MiB with its scenarios");
    };
    if (static_cast<std::uint64_t>(status.st_size) > kMaxControllerFileSize) {
        too_large();
    }
    std::string text;
    char buffer[1 << 14];
    std::size_t n = 0;
    // A zero count means either end of file or an error, which ferror tells apart after the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, n);
        // Checked after each block of 16 KiB, so the text can pass the limit by less than one
        // block before reading stops.
        if (text.size() > kMaxControllerFileSize) {
            too_large();  // it grew while being read
        }
    }
    if (std::ferror(file.get())) {
        throw Failure(kExitUsage, "cannot read controller file '" + path + "': " + std::strerror(errno));
    }
    return parse_controller(text, path);
}

// Returns the first fault found. The cost is not among the checks, because one that is not finite
// is written as null and read back as unknown.
std::string controller_fault(const ControllerDocument& document) {
    const ControllerStructure& structure = *document.structure;
    for (int k = 0; k < structure.parameter_count(); ++k) {
        if (!std::isfinite(document.row[static_cast<std::size_t>(parameter_slot(k))])) {
            return &structure == &default_structure()
                       ? "breakpoint " + std::to_string(k) + " is not a finite number"
                       : "parameter " + structure.parameter_name(k) + " is not a finite number";
        }
    }
    if (document.generation && *document.generation < 0) {
        return "generation " + std::to_string(*document.generation) + " is below 0";
    }
    if (document.settings) {
        if (const std::string fault = settings_fault(*document.settings); !fault.empty()) {
            return "its settings are refused: " + fault;
        }
        // Matches the lower bound of 0 that parse_json sets for "generations", so a count below it
        // is caught before writing and not when the file is next read.
        if (document.settings->iteration < 0) {
            return "generations must be at least 0, got " + std::to_string(document.settings->iteration);
        }
    }
    return "";
}

}  // namespace fuzzytune
