/*
 * Checks how typed answers become settings, by feeding in-memory streams to getint and
 * read_folder_token and strings to convert_answer. getint skips lines it refuses until one is
 * acceptable. If input ends first, it falls back on the last conversion, or throws a Failure when
 * no line was there to read for that setting. Refused lines can be collected across calls for that
 * message, or reported one by one through a callback.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "app/Dialogue.hpp"
#include "base/Failure.hpp"

namespace fuzzytune {
namespace {

// An input stream over a copy of `text`, NUL bytes included.
class Input {
public:
    explicit Input(const std::string& text) : text_(text.empty() ? std::string(1, '\0') : text) {
        file_ = fmemopen(text_.data(), text.size(), "r");
        if (text.empty()) {
            std::fgetc(file_);  // fmemopen needs a non-empty buffer; start at its end
        }
    }
    ~Input() { std::fclose(file_); }
    std::FILE* get() { return file_; }
    // Drains the stream, so call it after the reader under test; a second call would return
    // nothing.
    std::string rest() {
        std::string out;
        // An int, because a char could not tell EOF from a real byte.
        int c;
        while ((c = std::fgetc(file_)) != EOF) {
            out += static_cast<char>(c);
        }
        return out;
    }

private:
    std::string text_;
    std::FILE* file_;
};

TEST(Getint, AcceptsAnIntegerRightBeforeTheLineBreak) {
    struct Case {
        std::string input;
        int value;
        std::string rest;  // what the reader leaves unread
    };
    // A refused line is dropped and the next one tried, so "12 " followed by 5 gives 5, and
    // numbers beyond the range of int are clamped to its limits. At the length limit, 96 spaces
    // and "42" make 98 characters and pass, while 97 spaces make 99 and fail; the CR of a CR LF is
    // not counted. In the 5000-digit case, a reader that cut the line into pieces would take the
    // last piece as an answer instead of reaching 7.
    const Case cases[] = {
        {"12\n", 12, ""},
        {"  -3\nx", -3, "x"},
        {"+7\n", 7, ""},
        {"12 \n5\n", 5, ""},
        {"12abc\n5\n", 5, ""},
        {"abc\n\n-0\n", 0, ""},
        {"\t 9\n", 9, ""},
        {"12\r\n8\n", 12, "8\n"},    // CR LF is a line break
        {"12\r3\n4\n", 4, ""},      // a CR anywhere else is not
        {"12\r\r\n4\n", 4, ""},
        {"99999999999999\n", INT_MAX, ""},
        {"-99999999999999999999999\n", INT_MIN, ""},
        {std::string("1\0\n2\n", 5), 2, ""},
        // Up to 98 characters before the line break make a line; a longer one is refused whole.
        {std::string(96, ' ') + "42\n9\n", 42, "9\n"},
        {std::string(96, ' ') + "42\r\n9\n", 42, "9\n"},
        {std::string(97, ' ') + "42\n9\n", 9, ""},
        {std::string(97, ' ') + "42\r\n9\n", 9, ""},
        {"-" + std::string(98, '0') + "5\n7\n", 7, ""},
        {std::string(99, '1') + "\n7\n", 7, ""},
        {std::string(5000, '1') + "\n7\n", 7, ""},
    };
    for (const Case& c : cases) {
        Input in(c.input);
        EXPECT_EQ(getint(in.get(), "pop_size"), c.value) << '"' << c.input << '"';
        // Leftover input proves that the reader stops right after its own line break, leaving the
        // next answer for the next call.
        EXPECT_EQ(in.rest(), c.rest) << '"' << c.input << '"';
    }
}

TEST(Getint, AtEndOfInputReturnsTheLastConversion) {
    struct Case {
        std::string input;
        int value;
    };
    // The fallback converts what leads the last line, so "12abc" gives 12 and "abc" gives 0. A
    // line that is too long counts as 0 and replaces an earlier value: "5 " followed by 200 digits
    // gives 0, not 5.
    const Case cases[] = {{"abc\n", 0}, {"12abc\n", 12}, {"12", 12}, {"7\nx", 7}, {"x\n-4 ", -4},
                          {"12\r", 12}, {std::string(98, '1'), INT_MAX}, {std::string(99, '1'), 0},
                          {std::string(99, '1') + "\n", 0}, {"5 \n" + std::string(200, '2') + "\n", 0}};
    for (const Case& c : cases) {
        Input in(c.input);
        EXPECT_EQ(getint(in.get(), "mutation"), c.value) << '"' << c.input << '"';
    }
}

// The message names the setting, and shows how many lines were refused and the last of them.
TEST(Getint, EndOfInputBeforeAnyLineNamesTheSettingAndTheRefusedLines) {
    struct Case {
        std::string input;  // read for pop_size before new_pop finds the end
        std::string message;
    };
    // The quoted line leaves out its line break, shows control characters, quotes and NUL as
    // escapes, and is cut to 40 characters with dots after the closing quote. The explicit length
    // of 4 keeps the NUL, where a plain literal would end.
    const Case cases[] = {
        {"", "input ended before new_pop was given"},
        {"7\n", "input ended before new_pop was given"},
        {"abc\n12 \r\n", "input ended before new_pop was given (2 lines refused, the last: \"12 \")"},
        {std::string("\x01\t\"\0", 4) + "\r8\n",
         "input ended before new_pop was given (1 line refused, the last: \"\\x01\\t\\\"\\0\\r8\")"},
        {std::string(120, 'x') + "\n", "input ended before new_pop was given (1 line refused, the last: \"" +
                                          std::string(40, 'x') + "\"...)"},
    };
    for (const Case& c : cases) {
        Input in(c.input);
        // Shared by both calls, so lines refused while reading pop_size are still known when
        // new_pop finds the end.
        RefusedLines refused;
        // On empty input the first call would itself throw, outside the try block and naming
        // pop_size instead of new_pop.
        if (!c.input.empty()) {
            getint(in.get(), "pop_size", refused);
        }
        try {
            getint(in.get(), "new_pop", refused);
            ADD_FAILURE() << "no failure for \"" << c.input << '"';
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), 2);
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

TEST(Getint, ReportsWhyEachLineWasRefused) {
    struct Case {
        std::string input;
        std::string reasons;  // one per refused line, each ended by ';'
    };
    // The accepted line adds no reason, so the second case lists three for its four lines. A final
    // "7" without a line break is reported as refused even though the end-of-input fallback still
    // returns its value.
    const Case cases[] = {
        {"12\n", ""},
        {"\n \t\nabc\n5\n", "empty line;empty line;not a whole number;"},
        {"12 \n3x\n1\r2\n4\n", "characters after the number;characters after the number;"
                                 "characters after the number;"},
        {"7", "no line break after the number;"},
        {std::string(100, '1') + "\n", "longer than 98 characters;"},
    };
    for (const Case& c : cases) {
        Input in(c.input);
        std::string reasons;
        getint(in.get(), "pop_size", [&](const char* reason) { reasons += std::string(reason) + ";"; });
        EXPECT_EQ(reasons, c.reasons) << '"' << c.input << '"';
    }
}

// convert_answer gets the text without a line break and, having no next line to try, returns
// nullopt where getint would refuse. Clamping and the length limit agree with getint: 97 spaces
// and one digit make 98 characters and pass, one more space fails.
TEST(ConvertAnswer, TakesWhatATypedLineWouldGive) {
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"12", 12}, {" +7", 7}, {"-3", -3}, {"99999999999", INT_MAX}, {"", std::nullopt},
        {"1.5", std::nullopt}, {"3 ", std::nullopt}, {"x", std::nullopt}, {"4\n5", std::nullopt},
        {std::string(97, ' ') + "1", 1}, {std::string(98, ' ') + "1", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(convert_answer(text), value) << '"' << text << '"';
    }
}

TEST(FolderToken, ReadsOneWhitespaceDelimitedToken) {
    // Leading blanks and line breaks are skipped and the token ends at the next space, so a folder
    // name containing a space cannot be given this way.
    Input in("\n  /tmp/out folder\n");
    EXPECT_EQ(read_folder_token(in.get()), "/tmp/out");
    // Input without a token throws, and so does a NUL inside one; the length of 3 is what gets
    // that NUL into the string.
    for (const std::string& text : {std::string(""), std::string(" \n\t "), std::string("a\0b", 3)}) {
        Input bad(text);
        EXPECT_THROW(read_folder_token(bad.get()), Failure) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace fuzzytune
