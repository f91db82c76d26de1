#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classic/dispatch.hpp"
#include "support/capture.hpp"

namespace mutfreq::test {
namespace {

// The example record of the batch modes, token by token, with the field each token fills.
struct token {
    const char *text;
    std::string field;
};

std::vector<token> example_record() {
    std::vector<token> tokens = {
        {"3", "the number of runs"},          {"3", "the number of alleles"},
        {"88", "the size of allele 1"},       {"94", "the size of allele 2"},
        {"98", "the size of allele 3"},       {"94", "the first progenitor size"},
        {"98", "the second progenitor size"},
    };
    const char *runs[3][5] = {{"0.75", "120", "3", "66", "88"},
                              {"0.75", "120", "5", "60", "55"},
                              {"0.75", "88", "3", "63", "88"}};
    for (int r = 0; r < 3; ++r) {
        const std::string run = std::to_string(r + 1);
        tokens.push_back({runs[r][0], "the ge of run " + run});
        tokens.push_back({runs[r][1], "the number of wells of run " + run});
        for (int a = 0; a < 3; ++a) {
            tokens.push_back({runs[r][2 + a], "the seen count of allele " + std::to_string(a + 1) +
                                                  " in run " + run});
        }
    }
    return tokens;
}

// The same data set in the order the dialogue asks for it: every ge, then every number of wells,
// then the counts run by run.
std::vector<token> example_dialogue() {
    const std::vector<token> record = example_record();
    std::vector<token> tokens(record.begin(), record.begin() + 7);
    // A run group of the record is ge, wells, then one count per allele.
    const auto group = [&record](int run) { return record.begin() + 7 + 5 * run; };
    for (int r = 0; r < 3; ++r) {
        tokens.push_back(group(r)[0]);
    }
    for (int r = 0; r < 3; ++r) {
        tokens.push_back(group(r)[1]);
    }
    for (int r = 0; r < 3; ++r) {
        tokens.insert(tokens.end(), group(r) + 2, group(r) + 5);
    }
    return tokens;
}

std::vector<token> comparison() {
    return {{"0.1", "the first mutant frequency"},
            {"0.2", "the second mutant frequency"},
            {"0.03", "the first standard error"},
            {"0.04", "the second standard error"}};
}

// The tokens joined by blanks, with `replacement` in place of token `at` and nothing from token
// `end` on.
std::string join(const std::vector<token> &tokens, std::size_t end, std::size_t at = SIZE_MAX,
                 const char *replacement = "") {
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        text += ' ';
        text += i == at ? replacement : tokens[i].text;
    }
    return text;
}

// The program's whole run on `input`, in a forked copy of this process rather than the built
// executable: the same code from the mode character on, at a fraction of the cost of starting a
// process, which matters for the many short runs here under the sanitizers. The child ends with
// the status it exits with as soon as it calls exit, so that the copy of the test process skips
// the leak check at exit, which would scan the whole test process's heap on every run.
outcome run_in_process(const std::string &input) {
    return run_in_child(
        [] {
            on_exit(
                [](int status, void *) {
                    std::fflush(stdout);
                    _exit(status);
                },
                nullptr);
            std::exit(run_program());
        },
        input);
}

// A refused input ends with exit code 1 and one message line, the last thing printed (after the
// prompt it answers, in the dialogues), with no progress line or report anywhere.
void expect_refusal(const std::string &input, const std::string &message) {
    const outcome result = run_in_process(input);
    SCOPED_TRACE("input: '" + input + "'");
    EXPECT_EQ(result.exit_code, 1);
    ASSERT_FALSE(message.empty());
    ASSERT_EQ(message.back(), '\n');
    ASSERT_EQ(message.find('\n'), message.size() - 1);
    ASSERT_GE(result.output.size(), message.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - message.size()), message);
    EXPECT_EQ(result.output.find("generating  set"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("estimate: "), std::string::npos) << result.output;
}

std::string no_rate(int size) {
    return "error: the rate of the allele of size " + std::to_string(size) +
           " could not be estimated: its likelihood has no maximum that the search can find; "
           "check the ge and the counts\n";
}

std::string cannot_read(const std::string &field, const char *why) {
    return "error: could not read " + field + ": " + why + "\n";
}

const char *const END = "end of input";
const char *const NAN_TEXT = "not a number";
const char *const RANGE = "outside the range of a 32-bit integer";

std::string alleles(int count, int first_seen_count) {
    std::string text = " 1 " + std::to_string(count);
    for (int a = 1; a <= count; ++a) {
        text += ' ' + std::to_string(a);
    }
    text += " 1 2 0.75 10";
    for (int a = 1; a <= count; ++a) {
        text += a <= first_seen_count ? " 1" : " 0";
    }
    return text;
}

struct bad_case {
    const char *name;
    std::string input; // after the mode character
    std::string message;
};

TEST(BadInput, BatchRecordsAreRefusedWithAMessage) {
    const std::string too_many = "error: 51 alleles remain after trimming; at most 50 can be "
                                 "analysed\n";
    const bad_case cases[] = {
        {"no record", "", cannot_read("the number of runs", END)},
        {"only white space", " \r\n\t ", cannot_read("the number of runs", END)},
        {"word for runs", " three", cannot_read("the number of runs", NAN_TEXT)},
        {"runs beyond 32 bits", " 2147483648", cannot_read("the number of runs", RANGE)},
        {"runs far beyond 32 bits", " 123456789012345678901234567890",
         cannot_read("the number of runs", RANGE)},
        {"0 runs", " 0 3", "error: the number of runs must be between 1 and 50, not 0\n"},
        {"negative runs", " -3", "error: the number of runs must be between 1 and 50, not -3\n"},
        {"51 runs, refused before more is read", " 51",
         "error: the number of runs must be between 1 and 50, not 51\n"},
        {"largest integer of runs", " 2147483647",
         "error: the number of runs must be between 1 and 50, not 2147483647\n"},
        {"smallest integer of runs", " -2147483648",
         "error: the number of runs must be between 1 and 50, not -2147483648\n"},
        {"negative alleles", " 3 -1", "error: the number of alleles must be at least 0, not -1\n"},
        {"alleles below 32 bits", " 3 -2147483649", cannot_read("the number of alleles", RANGE)},
        {"no alleles: no progenitor can match", " 1 0 88 88",
         "error: progenitor size 88 is not among the allele sizes\n"},
        {"first progenitor no allele, refused at once", " 3 3 88 94 98 99",
         "error: progenitor size 99 is not among the allele sizes\n"},
        {"second progenitor no allele, refused at once", " 3 3 88 94 98 94 99",
         "error: progenitor size 99 is not among the allele sizes\n"},
        {"progenitor matching a count, not a size", " 1 2 88 94 94 3 0.75 10 3 5",
         "error: progenitor size 3 is not among the allele sizes\n"},
        {"a size given twice, refused at once", " 1 3 94 94",
         "error: the size of allele 2 must differ from the other allele sizes, not 94 (the size "
         "of allele 1)\n"},
        {"a size given again later", " 1 4 88 94 98 88 94 98 0.75 100 1 2 3 4",
         "error: the size of allele 4 must differ from the other allele sizes, not 88 (the size "
         "of allele 1)\n"},
        {"0 wells, refused at once", " 1 2 88 94 88 94 0.75 0",
         "error: the number of wells of run 1 must be at least 1, not 0\n"},
        {"negative wells in the second run", " 2 2 88 94 88 94 0.75 10 1 2 0.75 -10",
         "error: the number of wells of run 2 must be at least 1, not -10\n"},
        {"smallest integer of wells", " 1 2 88 94 88 94 0.75 -2147483648",
         "error: the number of wells of run 1 must be at least 1, not -2147483648\n"},
        {"count above the wells, refused at once", " 1 2 88 94 88 94 0.75 10 11",
         "error: the seen count of allele 1 in run 1 must be between 0 and the 10 wells of the "
         "run, not 11\n"},
        {"negative count", " 2 2 88 94 88 94 0.75 10 1 2 0.75 10 3 -1",
         "error: the seen count of allele 2 in run 2 must be between 0 and the 10 wells of the "
         "run, not -1\n"},
        {"smallest count against the largest wells", " 1 2 88 94 88 94 0.75 2147483647 -2147483648",
         "error: the seen count of allele 1 in run 1 must be between 0 and the 2147483647 wells "
         "of the run, not -2147483648\n"},
        // A ge so large that the likelihood has no maximum the search can find: refused before
        // any progress line, where a report of -nan (ge 1e300) or of the search's bound (ge 1e308)
        // used to follow.
        {"huge ge", " 1 3 1 2 3 1 2 1e300 100 20 5 1", no_rate(1)},
        {"largest double as ge", " 1 3 1 2 3 1 2 1.7976931348623157e308 100 20 5 1", no_rate(1)},
        {"ge 0, refused at once", " 1 2 88 94 88 94 0",
         "error: the ge of run 1 must be a finite number above 0, not 0.000000\n"},
        {"ge -0", " 1 2 88 94 88 94 -0",
         "error: the ge of run 1 must be a finite number above 0, not -0.000000\n"},
        {"negative ge", " 1 2 88 94 88 94 -0.75",
         "error: the ge of run 1 must be a finite number above 0, not -0.750000\n"},
        {"ge nan", " 1 2 88 94 88 94 nan",
         "error: the ge of run 1 must be a finite number above 0, not nan\n"},
        {"ge inf", " 1 2 88 94 88 94 inf",
         "error: the ge of run 1 must be a finite number above 0, not inf\n"},
        {"ge beyond the largest double", " 1 2 88 94 88 94 1e999",
         "error: the ge of run 1 must be a finite number above 0, not inf\n"},
        {"ge -inf", " 1 2 88 94 88 94 -inf",
         "error: the ge of run 1 must be a finite number above 0, not -inf\n"},
        {"ge 0 in the last run", " 2 2 88 94 88 94 0.75 10 1 2 0.0",
         "error: the ge of run 2 must be a finite number above 0, not 0.000000\n"},
        {"wells beyond 32 bits", " 1 2 88 94 88 94 0.75 99999999999",
         cannot_read("the number of wells of run 1", RANGE)},
        {"count beyond 32 bits", " 1 2 88 94 88 94 0.75 10 3 -2147483649",
         cannot_read("the seen count of allele 2 in run 1", RANGE)},
        {"size beyond 32 bits", " 1 2 88 2147483648", cannot_read("the size of allele 2", RANGE)},
        {"count written as a real", " 1 2 88 94 88 94 0.75 10 3.5 5",
         cannot_read("the seen count of allele 2 in run 1", NAN_TEXT)},
        {"count glued to a word", " 1 2 88 94 88 94 0.75 10 3x 5",
         cannot_read("the seen count of allele 2 in run 1", NAN_TEXT)},
        {"51 alleles all seen", alleles(51, 51), too_many},
        {"60 alleles, 51 seen", alleles(60, 51), too_many},
    };
    for (const char mode : {'4', '7'}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(1, mode) + ": " + c.name);
            expect_refusal(mode + c.input, c.message);
        }
    }
}

// Every prefix of the example record ends at the field it cuts off, and a word in place of any
// token is refused at that token, in both batch modes.
TEST(BadInput, BatchRecordCutOrSpoiltAtEveryToken) {
    const std::vector<token> tokens = example_record();
    for (const char mode : {'4', '7'}) {
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            expect_refusal(mode + join(tokens, i), cannot_read(tokens[i].field, END));
            expect_refusal(mode + join(tokens, tokens.size(), i, "x"),
                           cannot_read(tokens[i].field, NAN_TEXT));
        }
    }
}

TEST(BadInput, DialogueCutOrSpoiltAtEveryToken) {
    const std::vector<token> tokens = example_dialogue();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        expect_refusal('3' + join(tokens, i), cannot_read(tokens[i].field, END));
        expect_refusal('3' + join(tokens, tokens.size(), i, "?") + "\ny",
                       cannot_read(tokens[i].field, NAN_TEXT));
    }
}

TEST(BadInput, ComparisonCutOrSpoiltAtEveryNumber) {
    const std::vector<token> tokens = comparison();
    for (const char mode : {'5', '6'}) {
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            expect_refusal(mode + join(tokens, i), cannot_read(tokens[i].field, END));
            expect_refusal(mode + join(tokens, tokens.size(), i, "one"),
                           cannot_read(tokens[i].field, NAN_TEXT));
        }
    }
}

TEST(BadInput, DialogueAnswersAreRefusedWithAMessage) {
    const std::string sizes = " 2 3 88 94 98";
    const std::string counts = " 0.75 1.0 120 88 3 66 88 5 60 55";
    const std::string no_answer = "error: end of input before the answer to \"is this "
                                  "correct?\"\n";
    const bad_case cases[] = {
        {"0 runs", " 0", "error: the number of runs must be between 1 and 50, not 0\n"},
        {"51 runs", " 51", "error: the number of runs must be between 1 and 50, not 51\n"},
        {"0 alleles, refused at once", " 2 0",
         "error: the number of alleles must be at least 1, not 0\n"},
        {"negative alleles", " 2 -4", "error: the number of alleles must be at least 1, not -4\n"},
        {"end of input in the progenitor re-ask loop", sizes + " 94 99",
         cannot_read("the first progenitor size", END)},
        {"word in the progenitor re-ask loop", sizes + " 94 99 94 x",
         cannot_read("the second progenitor size", NAN_TEXT)},
        {"ge nan", sizes + " 94 98 nan", "error: the ge of run 1 is not a number\n"},
        {"ge -nan after a good run", sizes + " 94 98 1 -nan",
         "error: the ge of run 2 is not a number\n"},
        {"end of input in the ge re-ask loop", sizes + " 94 98 0.0001",
         cannot_read("the ge of run 1", END)},
        {"word in the ge re-ask loop", sizes + " 94 98 2000 0 inf x",
         cannot_read("the ge of run 1", NAN_TEXT)},
        {"wells beyond 32 bits", sizes + " 94 98 1 1 2147483648",
         cannot_read("the number of wells of run 1", RANGE)},
        {"end of input at the confirmation", sizes + " 94 98" + counts, no_answer},
        {"only the line end at the confirmation", sizes + " 94 98" + counts + "\n", no_answer},
        {"end of input in the re-entered counts", sizes + " 94 98" + counts + "\nn\n3 66",
         cannot_read("the seen count of allele 3 in run 1", END)},
        {"end of input at the second confirmation",
         sizes + " 94 98" + counts + "\nn\n3 66 88 5 60 55", no_answer},
        {"51 alleles all seen", alleles(51, 51) + "\ny",
         "error: 51 alleles remain after trimming; at most 50 can be analysed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expect_refusal('3' + c.input, c.message);
    }
}

struct extreme_case {
    const char *name;
    std::string record;
    int exit_code;
    // The last line, split around a part that varies; for exit code 0, nullptr: the last line
    // holds the bootstrap standard error.
    const char *starts;
    const char *ends;
};

std::string runs_of(int runs, const char *group) {
    std::string text = std::to_string(runs) + " 3 1 2 3 1 2";
    for (int r = 0; r < runs; ++r) {
        text += group;
    }
    return text;
}

// A finite number and nothing else (not "nan", "-nan" or "inf").
bool is_finite_number(const std::string &text) {
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// Valid but extreme numbers are analysed without overflow (sums over counts and the generator's
// n + 1 terms are formed wide), or end with a message and exit code 1; never a crash, a hang, or a
// report of figures that are not numbers.
TEST(BadInput, ExtremeValidNumbersEndNormallyOrWithTheAnalysisOwnMessage) {
    const char *const est_start = "*est(";
    const char *const est_end = ") is out of bound";
    const extreme_case cases[] = {
        {"largest number of wells", "1 3 1 2 3 1 2 0.75 2147483647 1000 2000000000 7", 0, nullptr,
         nullptr},
        {"largest number of wells, every well seen",
         "1 3 1 2 3 1 2 0.75 2147483647 2147483647 2147483647 2147483647", 0, nullptr, nullptr},
        {"largest number of wells, one well seen", "1 3 1 2 3 1 2 0.75 2147483647 1 1 1", 0,
         nullptr, nullptr},
        {"50 runs of the largest number of wells",
         runs_of(50, " 1 2147483647 2147483647 1073741824 5"), 0, nullptr, nullptr},
        {"ge at the smallest double above 0", "1 3 1 2 3 1 2 4.9e-324 100 20 5 1", 1, est_start,
         est_end},
        {"tiny ge", "1 3 1 2 3 1 2 1e-300 100 20 5 1", 1, est_start, est_end},
        {"large ge", "1 3 1 2 3 1 2 1e30 100 20 5 1", 0, nullptr, nullptr},
        // The entered counts have a rate, but a bootstrap replicate's do not: after the progress
        // lines, the error and no report.
        {"a ge whose replicates have no rate", "1 3 1 2 3 1 2 8.9e307 100 20 5 1", 1,
         "error: the rate of the allele of size ",
         " could not be estimated in a bootstrap replicate: its likelihood has no maximum that "
         "the search can find; check the ge and the counts"},
    };
    for (const char mode : {'4', '7'}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(1, mode) + ": " + c.name);
            const outcome result = run_in_process(mode + c.record);
            EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
            // The last line; some fatal messages end without a line end.
            std::string output = result.output;
            if (!output.empty() && output.back() == '\n') {
                output.pop_back();
            }
            const std::string last = output.substr(output.rfind('\n') + 1);
            if (c.starts == nullptr) {
                const std::string label = mode == '7' ? "bootsrap SE: " : "";
                EXPECT_EQ(last.substr(0, label.size()), label) << result.output;
                EXPECT_TRUE(is_finite_number(last.substr(label.size()))) << result.output;
            } else {
                const std::string starts = c.starts;
                const std::string ends = c.ends;
                ASSERT_GE(last.size(), starts.size() + ends.size()) << result.output;
                EXPECT_EQ(last.substr(0, starts.size()), starts) << result.output;
                EXPECT_EQ(last.substr(last.size() - ends.size()), ends) << result.output;
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
