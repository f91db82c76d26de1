/*
 * Checks the reader that takes integers, reals and raw characters from one shared stream. Most
 * tests point it at a temporary or in-memory stream, read a value, then drain what is left, so
 * that the status, the value and the exact stopping place are all verified. The reader's stream is
 * global state and has to be set back to stdin before a test's stream is closed. Tests of process
 * exit and of flushing run the reader in a child process.
 */
#include "classic/input.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "support/capture.hpp"

namespace mutfreq::test {
namespace {

// Points the reader at a temporary file holding `text` for the lifetime of the object.
class input_from {
public:
    // The file position is at the end after writing, so without the rewind the reader would see
    // end of input at once.
    explicit input_from(const std::string &text) : file_(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::rewind(file_);
        set_input_stream(file_);
    }
    // The reader is moved back to stdin before the file is closed, so it never holds a closed
    // stream. As a destructor this also runs when an ASSERT leaves the test early.
    ~input_from() {
        set_input_stream(stdin);
        std::fclose(file_);
    }
    // A copy would close the same file a second time.
    input_from(const input_from &) = delete;
    input_from &operator=(const input_from &) = delete;

private:
    std::FILE *file_;
};

// What the reader still holds: every raw character up to the end of input.
std::string rest_of_input() {
    std::string rest;
    // The character is kept as an int until the EOF test, so that a 0xff byte is not mistaken for
    // the end.
    for (int c = read_char(); c != EOF; c = read_char()) {
        rest.push_back(static_cast<char>(c));
    }
    return rest;
}

const char *name_of(read_status status) {
    switch (status) {
    case read_status::ok:
        return "ok";
    case read_status::end_of_input:
        return "end_of_input";
    case read_status::not_a_number:
        return "not_a_number";
    case read_status::out_of_range:
        return "out_of_range";
    }
    return "?";
}

// No successful case yields this value, so finding it after a failed read shows that the variable
// was not written.
constexpr std::int32_t UNTOUCHED_INT = -777;

struct int_case {
    const char *input;
    read_status status;
    std::int32_t value; // after a failed read: the value held before it
    const char *rest;
};

TEST(ReadInt, SkipsWhiteSpaceAndTakesTheLongestDecimalInteger) {
    using enum read_status;
    // The rest column shows what a read consumes. Digits that overflow are all taken, so the 38
    // nines leave " 7", whereas input that is not a number stays in place after the skipped white
    // space: "  .5" leaves ".5". Overflow is judged by value and not by length, as the long run of
    // zeros ending in 1 reads as -1.
    const int_case cases[] = {
        {"42", ok, 42, ""},
        {" \t\r\n\v\f 42 next", ok, 42, " next"},
        {"\r\n17\r\n", ok, 17, "\r\n"},
        {"12abc", ok, 12, "abc"},
        {"-17x", ok, -17, "x"},
        {"+5", ok, 5, ""},
        {"-0", ok, 0, ""},
        {"007", ok, 7, ""},
        {"1.5", ok, 1, ".5"},
        {"0x10", ok, 0, "x10"},
        {"3e2", ok, 3, "e2"},
        {"12\nn", ok, 12, "\nn"},
        {"2147483647", ok, 2147483647, ""},
        {"-2147483648 ", ok, std::numeric_limits<std::int32_t>::min(), " "},
        {"+2147483647", ok, 2147483647, ""},
        {"2147483648", out_of_range, UNTOUCHED_INT, ""},
        {"-2147483649", out_of_range, UNTOUCHED_INT, ""},
        {"4294967296", out_of_range, UNTOUCHED_INT, ""},
        {"99999999999999999999999999999999999999 7", out_of_range, UNTOUCHED_INT, " 7"},
        {"-00000000000000000000000000000000000001", ok, -1, ""},
        {"", end_of_input, UNTOUCHED_INT, ""},
        {" \t\r\n ", end_of_input, UNTOUCHED_INT, ""},
        {"abc", not_a_number, UNTOUCHED_INT, "abc"},
        {"-", not_a_number, UNTOUCHED_INT, "-"},
        {"+", not_a_number, UNTOUCHED_INT, "+"},
        {"- 5", not_a_number, UNTOUCHED_INT, "- 5"},
        {"--5", not_a_number, UNTOUCHED_INT, "--5"},
        {"  .5", not_a_number, UNTOUCHED_INT, ".5"},
        {"nan", not_a_number, UNTOUCHED_INT, "nan"},
        {"inf", not_a_number, UNTOUCHED_INT, "inf"},
    };
    for (const auto &c : cases) {
        // A new object for each case gives it its own file, so nothing left over from one input
        // reaches the next.
        const input_from input(c.input);
        std::int32_t value = UNTOUCHED_INT;
        const read_status status = read_int(value);
        EXPECT_STREQ(name_of(status), name_of(c.status)) << "input: '" << c.input << "'";
        EXPECT_EQ(value, c.value) << "input: '" << c.input << "'";
        // This drains the stream, so it has to come after the read under test.
        EXPECT_EQ(rest_of_input(), c.rest) << "input: '" << c.input << "'";
    }
}

constexpr double UNTOUCHED_REAL = -777.0;
const double INF = std::numeric_limits<double>::infinity();
// The trailing underscore avoids the NAN macro from <cmath>.
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

struct real_case {
    const char *input;
    read_status status;
    double value; // NaN matches any NaN
    const char *rest;
};

TEST(ReadReal, SkipsWhiteSpaceAndTakesTheLongestRealNumber) {
    using enum read_status;
    // A prefix that turns out not to continue the number is given back, however long: "infinit" is
    // read as inf and leaves "init", and "nan(ab" leaves "(ab". Hexadecimal forms count too, so
    // "0x.8" is 8/16 = 0.5 and "0X1P-1" is 1 * 2^-1 = 0.5. Unlike integers, a real beyond the
    // range is no failure: "1e400" reads as infinity.
    const real_case cases[] = {
        {"0.75", ok, 0.75, ""},
        {"\t\r\n 0.75\r\n", ok, 0.75, "\r\n"},
        {"120", ok, 120.0, ""},
        {"-.5", ok, -0.5, ""},
        {"+1.", ok, 1.0, ""},
        {"1.5e3x", ok, 1500.0, "x"},
        {"1E-3 ", ok, 0.001, " "},
        {"12abc", ok, 12.0, "abc"},
        {"1e", ok, 1.0, "e"},
        {"1e+", ok, 1.0, "e+"},
        {"1,5", ok, 1.0, ",5"},
        {"1.2.3", ok, 1.2, ".3"},
        {"0x10", ok, 16.0, ""},
        {"0x", ok, 0.0, "x"},
        {"1e400", ok, INF, ""},
        {"inf", ok, INF, ""},
        {"-inf", ok, -INF, ""},
        {"Infinity!", ok, INF, "!"},
        {"infx", ok, INF, "x"},
        {"nan", ok, NAN_, ""},
        {"-NaN;", ok, NAN_, ";"},
        {"nan(123) 4", ok, NAN_, " 4"},
        {"", end_of_input, UNTOUCHED_REAL, ""},
        {"\n\n", end_of_input, UNTOUCHED_REAL, ""},
        {"-", not_a_number, UNTOUCHED_REAL, "-"},
        {"+", not_a_number, UNTOUCHED_REAL, "+"},
        {".", not_a_number, UNTOUCHED_REAL, "."},
        {"e5", not_a_number, UNTOUCHED_REAL, "e5"},
        {"abc 1", not_a_number, UNTOUCHED_REAL, "abc 1"},
        {"- 1", not_a_number, UNTOUCHED_REAL, "- 1"},
        {"in", not_a_number, UNTOUCHED_REAL, "in"},
        {"0x.8", ok, 0.5, ""},
        {"0X1P-1;", ok, 0.5, ";"},
        {"0x1p", ok, 1.0, "p"},
        {"0xg", ok, 0.0, "xg"},
        {"00.5e1", ok, 5.0, ""},
        {"infinit", ok, INF, "init"},
        {"nan()", ok, NAN_, ""},
        {"nan(ab", ok, NAN_, "(ab"},
        {".0.0.0", ok, 0.0, ".0.0"},
        {"1e5e5", ok, 1e5, "e5"},
        {"+-1", not_a_number, UNTOUCHED_REAL, "+-1"},
    };
    for (const auto &c : cases) {
        const input_from input(c.input);
        double value = UNTOUCHED_REAL;
        const read_status status = read_real(value);
        EXPECT_STREQ(name_of(status), name_of(c.status)) << "input: '" << c.input << "'";
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << "input: '" << c.input << "'";
        } else {
            EXPECT_EQ(value, c.value) << "input: '" << c.input << "'";
        }
        EXPECT_EQ(rest_of_input(), c.rest) << "input: '" << c.input << "'";
    }
}

// Every string built from up to three pieces of numbers (and a little that is not) is read as the
// C library's strtod reads it: the same value from the same longest prefix, the rest left in place.
TEST(ReadReal, AgreesWithStrtodOnEveryCombinationOfPieces) {
    const char *const pieces[] = {"",  "+",   "-",  "0",   "1",   "7", "x",  "X", ".", "e",
                                  "E", "p",   "P",  "0x",  "e-",  "a", "f",  "_", "(", ")",
                                  " ", "inf", "in", "ity", "nan", "N", "e1", "P1"};
    std::size_t checked = 0;
    for (const char *first : pieces) {
        for (const char *second : pieces) {
            for (const char *third : pieces) {
                // The closing '#' can belong to no number. It keeps the text from being empty or
                // all blanks, so a failed read here is always not_a_number and never end_of_input.
                const std::string text = std::string(first) + second + third + "#";
                std::size_t ws = 0;
                while (text[ws] == ' ') {
                    ++ws;
                }
                // Leading blanks are removed because the reader consumes them even when no number
                // follows, while strtod then reports the start of its whole argument. For " -#"
                // the reader leaves "-#", which matches the stripped body.
                const std::string body = text.substr(ws);
                char *end = nullptr;
                const double expected = std::strtod(body.c_str(), &end);
                const auto used = static_cast<std::size_t>(end - body.c_str());

                std::string buffer = text;
                // The stream reads straight from this buffer, so the buffer has to outlive it.
                // Passing size() leaves out the terminating null, which would otherwise be read as
                // one more character.
                std::FILE *stream = fmemopen(buffer.data(), buffer.size(), "r");
                ASSERT_NE(stream, nullptr);
                set_input_stream(stream);
                double value = UNTOUCHED_REAL;
                const read_status status = read_real(value);
                const std::string rest = rest_of_input();
                // The reader is restored and the stream closed before the assertions below, since
                // a failing ASSERT returns from the test at once.
                set_input_stream(stdin);
                std::fclose(stream);

                // strtod reports a failed conversion by using no characters. Its return value of 0
                // would not tell that apart from a real zero.
                if (used == 0) {
                    ASSERT_STREQ(name_of(status), "not_a_number") << "input: '" << text << "'";
                    ASSERT_EQ(value, UNTOUCHED_REAL) << "input: '" << text << "'";
                } else {
                    ASSERT_STREQ(name_of(status), "ok") << "input: '" << text << "'";
                    if (std::isnan(expected)) {
                        ASSERT_TRUE(std::isnan(value)) << "input: '" << text << "'";
                    } else {
                        ASSERT_EQ(value, expected) << "input: '" << text << "'";
                    }
                }
                ASSERT_EQ(rest, body.substr(used)) << "input: '" << text << "'";
                ++checked;
            }
        }
    }
    // The 28 pieces in three positions give 21952 texts, the empty piece covering the shorter
    // combinations.
    EXPECT_EQ(checked, 28u * 28u * 28u);
}

TEST(ReadReal, KeepsTheSignOfZero) {
    const input_from input("-0 0");
    double value = 1;
    ASSERT_EQ(read_real(value), read_status::ok);
    // -0.0 == 0 is true, so only signbit can tell the two zeros apart.
    EXPECT_TRUE(value == 0 && std::signbit(value));
    ASSERT_EQ(read_real(value), read_status::ok);
    EXPECT_TRUE(value == 0 && !std::signbit(value));
}

TEST(ReadChar, ReadsEveryByteAndThenKeepsReportingTheEnd) {
    // The length is given explicitly because the string contains a null byte, where a plain C
    // string would end.
    const input_from input(std::string(" \r\n\t\0\xff", 6));
    EXPECT_EQ(read_char(), ' ');
    EXPECT_EQ(read_char(), '\r');
    EXPECT_EQ(read_char(), '\n');
    EXPECT_EQ(read_char(), '\t');
    EXPECT_EQ(read_char(), 0);
    // The byte must come back as 255 and not as a negative char, which could equal EOF.
    EXPECT_EQ(read_char(), 0xff);
    EXPECT_EQ(read_char(), EOF);
    EXPECT_EQ(read_char(), EOF);
    std::int32_t value = UNTOUCHED_INT;
    EXPECT_EQ(read_int(value), read_status::end_of_input);
}

TEST(ReadMixed, NumbersAndRawCharactersShareOneStream) {
    // Numbers skip the white space before them but leave what follows. The "\r\n" after 120 is
    // thus skipped by the next read, while the "\n" after 88 is still there for read_char to
    // return ahead of 'y'.
    const input_from input("3 0.75\t120\r\n88\ny 5");
    std::int32_t count = 0;
    double ge = 0;
    std::int32_t wells = 0;
    std::int32_t seen = 0;
    ASSERT_EQ(read_int(count), read_status::ok);
    ASSERT_EQ(read_real(ge), read_status::ok);
    ASSERT_EQ(read_int(wells), read_status::ok);
    ASSERT_EQ(read_int(seen), read_status::ok);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ge, 0.75);
    EXPECT_EQ(wells, 120);
    EXPECT_EQ(seen, 88);
    EXPECT_EQ(read_char(), '\n');
    EXPECT_EQ(read_char(), 'y');
    ASSERT_EQ(read_int(count), read_status::ok);
    EXPECT_EQ(count, 5);
}

struct require_case {
    const char *input;
    bool real;
    const char *output;
    int exit_code;
};

TEST(Require, EndsTheProcessWithAMessageNamingTheField) {
    const require_case cases[] = {
        {" 7", false, "7\n", 0},
        {"", false, "error: could not read the field: end of input\n", 1},
        {"x", false, "error: could not read the field: not a number\n", 1},
        {"-2147483649", false,
         "error: could not read the field: outside the range of a 32-bit "
         "integer\n",
         1},
        {" 0.5", true, "0.5\n", 0},
        {"\n", true, "error: could not read the field: end of input\n", 1},
        {"one", true, "error: could not read the field: not a number\n", 1},
    };
    for (const auto &c : cases) {
        // A failed require ends the process, so each case runs in a child whose output and exit
        // code can be examined.
        const outcome result = run_in_child(
            [&c] {
                if (c.real) {
                    std::printf("%g\n", require_real("the field"));
                } else {
                    std::printf("%d\n", require_int("the field"));
                }
            },
            c.input);
        EXPECT_EQ(result.output, c.output) << "input: '" << c.input << "'";
        EXPECT_EQ(result.exit_code, c.exit_code) << "input: '" << c.input << "'";
    }
}

// Reads from fd until `expected` has arrived or five seconds have passed.
std::string read_until(int fd, const std::string &expected) {
    std::string text;
    while (text.find(expected) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        // The 5000 ms limit each wait for data. If a prompt was never flushed, the text so far is
        // returned and the caller's comparison fails instead of the test hanging.
        if (poll(&ready, 1, 5000) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // Zero means that the writing end is closed, so nothing more can arrive.
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// A prompt printed before a read reaches a pipe (fully buffered) while the read still waits for
// its input: the reader flushes standard output before it blocks.
TEST(ReadFlushes, APromptArrivesBeforeTheReadWaits) {
    const std::function<void()> reads[] = {
        [] {
            std::int32_t value = 0;
            (void)read_int(value);
        },
        [] {
            double value = 0;
            (void)read_real(value);
        },
        [] { (void)read_char(); },
    };
    for (const auto &body : reads) {
        // The parent keeps to_child[1] and from_child[0]; the child uses the opposite ends as its
        // standard input and output.
        int to_child[2];
        int from_child[2];
        ASSERT_EQ(pipe(to_child), 0);
        ASSERT_EQ(pipe(from_child), 0);
        // Text still buffered at the fork would be copied into the child and printed by both
        // processes.
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            close(to_child[0]);
            // If the child kept this writing end open, its own standard input could never reach
            // its end.
            close(to_child[1]);
            close(from_child[0]);
            close(from_child[1]);
            set_input_stream(stdin);
            std::printf("prompt:");
            // The prompt is deliberately not flushed here. It is still in the child's buffer, so
            // only the read itself can send it on.
            body();
            std::printf("read\n");
            std::fflush(stdout);
            // _exit skips the exit handlers inherited from the test program. It does not flush
            // stdio either, hence the fflush before it.
            _exit(0);
        }
        close(to_child[0]);
        // With the parent's copy closed, a child that dies early shows up as end of input and not
        // as a timeout.
        close(from_child[1]);
        // Nothing has been written to the child yet, so receiving the prompt now proves that it
        // was flushed before the read got its input.
        EXPECT_EQ(read_until(from_child[0], "prompt:"), "prompt:");
        // "5\n" satisfies all three reads: it is an integer, a real and, for read_char, the
        // character '5'.
        ASSERT_EQ(write(to_child[1], "5\n", 2), 2);
        close(to_child[1]);
        EXPECT_EQ(read_until(from_child[0], "read\n"), "read\n");
        close(from_child[0]);
        int status = 0;
        // Waiting collects the child's status and leaves no zombie process behind for the next
        // round.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
} // namespace mutfreq::test
