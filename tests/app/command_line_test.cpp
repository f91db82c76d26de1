/*
 * Checks how command lines are turned into a parsed_command or refused with a usage failure.
 * Accepted lines go through parse, which builds an argv and calls parse_command_line; refused ones
 * go through usage_failure, which calls parse and returns what it throws. Table-driven tests cover
 * the command table, general usage errors and the real-valued options, whose cases pair a valid
 * command prefix with one option and value. The last test checks the range helpers directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/command_table.hpp"
#include "commands/command_options.hpp"

namespace mutfreq::test {
namespace {

// The usage failure that parsing `arguments` throws; fails the test where it throws none.
failure usage_failure(const std::vector<std::string> &arguments);

// Takes its vector by value because it puts the program name in front, and the caller's list must
// stay as it was. The last argument, 3, is the thread count an analysis gets when --threads is not
// given.
parsed_command parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "mutfreq");
    std::vector<const char *> argv;
    // The pointers borrow from the strings in `arguments`, so they are collected only after the
    // insertion above, which may move the strings, and they are valid only until this function
    // returns.
    for (const std::string &argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return parse_command_line(static_cast<int>(argv.size()), argv.data(), 3);
}

// With nothing after the program name the result is the classic kind, not a usage error, although
// a subcommand without its files is refused.
TEST(CommandLine, NoArgumentsIsTheClassicProgram) {
    const char *argv[] = {"mutfreq"};
    EXPECT_EQ(parse_command_line(1, argv, 3).kind, command_kind::classic);
}

// Only the file is given, so every other field shows its default. A delimiter of 0 stands for
// automatic choice, the same value that "auto" gives, and the 3 threads come from the call in
// parse rather than from a fixed default.
TEST(CommandLine, DefaultsOfAnalyse) {
    const parsed_command command = parse({"analyse", "a.csv"});
    ASSERT_EQ(command.kind, command_kind::analyse);
    const analyse_options &options = command.analyse;
    EXPECT_EQ(options.files, std::vector<std::string>{"a.csv"});
    EXPECT_EQ(options.seed, DEFAULT_SEED);
    EXPECT_EQ(options.replicates, 1000);
    EXPECT_EQ(options.format, output_format::text);
    EXPECT_FALSE(options.per_allele);
    EXPECT_EQ(options.delimiter, 0);
    EXPECT_EQ(options.output_file, "");
    EXPECT_EQ(options.threads, 3);
    EXPECT_FALSE(options.quiet);
}

// Uses the alias "analyze" and goes to the edge of several ranges: the lowest 32-bit seed, 1000000
// replicates and 1 thread. A lone "-" counts as a file name, not an option, and the files keep
// their order. --alleles is accepted here because the format is csv; with text or json it is
// refused.
TEST(CommandLine, EveryOptionOfAnalyse) {
    const parsed_command command =
        parse({"analyze", "--seed", "-2147483648", "--replicates", "1000000", "--format", "csv",
               "--alleles", "--delimiter", "tab", "-o", "out.csv", "--threads", "1", "-q", "a", "-",
               "b"});
    ASSERT_EQ(command.kind, command_kind::analyse);
    const analyse_options &options = command.analyse;
    EXPECT_EQ(options.files, (std::vector<std::string>{"a", "-", "b"}));
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so negating it
    // would not give an int constant.
    EXPECT_EQ(options.seed, -2147483647 - 1);
    EXPECT_EQ(options.replicates, 1000000);
    EXPECT_EQ(options.format, output_format::csv);
    EXPECT_TRUE(options.per_allele);
    EXPECT_EQ(options.delimiter, '\t');
    EXPECT_EQ(options.output_file, "out.csv");
    EXPECT_EQ(options.threads, 1);
    EXPECT_TRUE(options.quiet);
}

TEST(CommandLine, FormatsAndDelimiters) {
    const std::pair<const char *, output_format> formats[] = {{"text", output_format::text},
                                                              {"tsv", output_format::tsv},
                                                              {"csv", output_format::csv},
                                                              {"json", output_format::json},
                                                              {"classic", output_format::classic}};
    for (const auto &[name, format] : formats) {
        EXPECT_EQ(parse({"analyse", "--format", name, "x"}).analyse.format, format) << name;
    }
    // Each separator can be given as a word or as the character itself, and both forms must end in
    // the same char.
    const std::pair<const char *, char> delimiters[] = {
        {"auto", 0},  {"comma", ','},     {",", ','}, {"tab", '\t'},
        {"\t", '\t'}, {"semicolon", ';'}, {";", ';'}};
    for (const auto &[name, delimiter] : delimiters) {
        EXPECT_EQ(parse({"analyse", "--delimiter", name, "x"}).analyse.delimiter, delimiter)
            << name;
    }
}

// Help and version requests come back as a finished command with an exit code and the text to
// print, so they can be checked without ending the process. Comparing rfind(text, 0) with 0 tests
// that the output starts with the text.
TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
    const parsed_command help = parse({"--help"});
    EXPECT_EQ(help.kind, command_kind::finished);
    EXPECT_EQ(help.exit_code, EXIT_DONE);
    EXPECT_EQ(help.out_text.rfind("Examples:\n  mutfreq analyse", 0), 0u) << help.out_text;
    const parsed_command analyse_help = parse({"analyse", "--help"});
    EXPECT_EQ(analyse_help.exit_code, EXIT_DONE);
    EXPECT_EQ(analyse_help.out_text.rfind("Examples:\n  mutfreq analyse", 0), 0u);
    EXPECT_NE(analyse_help.out_text.find("--replicates"), std::string::npos);
    const parsed_command version = parse({"--version"});
    EXPECT_EQ(version.exit_code, EXIT_DONE);
    EXPECT_EQ(version.out_text, std::string("mutfreq ") + MUTFREQ_VERSION + "\n");
}

// Every row of the command table, by its name and each alias, is a subcommand: its --help starts
// with its examples, the program's --help lists it with its summary and shows its examples, and a
// parse of it is dispatched back to the row.
TEST(CommandLine, EveryCommandOfTheTableIsRegisteredAndDispatched) {
    const std::string program_help = parse({"--help"}).out_text;
    ASSERT_FALSE(command_table().empty());
    for (const command_descriptor &command : command_table()) {
        const std::string name(command.name);
        EXPECT_NE(program_help.find(std::string(command.overview)), std::string::npos) << name;
        EXPECT_NE(program_help.find(std::string(command.summary)), std::string::npos) << name;
        // Compares addresses, not contents: the lookup has to return this very row. Two rows
        // sharing a kind would therefore fail here for one of them, and two rows sharing a name or
        // alias would fail in the loop below.
        EXPECT_EQ(command_of(command.kind), &command) << name;
        std::vector<std::string> words{name};
        words.insert(words.end(), command.aliases.begin(), command.aliases.end());
        for (const std::string &word : words) {
            EXPECT_EQ(find_command(word), &command) << word;
            const parsed_command help = parse({word, "--help"});
            EXPECT_EQ(help.exit_code, EXIT_DONE) << word;
            EXPECT_EQ(help.out_text.rfind(command.examples, 0), 0u) << word;
        }
    }
    // Classic is a command kind but has no row and no name of its own, since it is reached by
    // giving no arguments. Both lookups answer null for it.
    EXPECT_EQ(find_command("classic"), nullptr);
    EXPECT_EQ(command_of(command_kind::classic), nullptr);
}

TEST(CommandLine, UsageErrors) {
    // Numeric limits are tried one step outside the range: seeds 2147483648 and -2147483649, 0 and
    // 1000001 replicates, 0 and 1025 threads. The rest covers unknown or missing commands, an
    // option before any command, missing files or values, and --alleles with the default text
    // format or with json.
    const std::vector<std::vector<std::string>> cases = {
        {"foo"},
        {""},
        {"--seed", "1"},
        {"analyse"},
        {"analyse", "--bogus", "x"},
        {"analyse", "--seed", "2147483648", "x"},
        {"analyse", "--seed", "-2147483649", "x"},
        {"analyse", "--seed", "1.5", "x"},
        {"analyse", "--seed", "x"},
        {"analyse", "--replicates", "0", "x"},
        {"analyse", "--replicates", "1000001", "x"},
        {"analyse", "--format", "xml", "x"},
        {"analyse", "--delimiter", "|", "x"},
        {"analyse", "--level", "0.3", "x"},
        {"analyse", "--level", "0.99999", "x"},
        {"analyse", "--threads", "0", "x"},
        {"analyse", "--threads", "1025", "x"},
        {"analyse", "--alleles", "x"},
        {"analyse", "--alleles", "--format", "json", "x"},
        {"analyse", "-o"},
    };
    for (const auto &arguments : cases) {
        // Quoting each argument keeps an empty one visible in the failure output, as ''.
        std::string shown;
        for (const auto &argument : arguments) {
            shown += " '" + argument + "'";
        }
        const failure refused = usage_failure(arguments);
        EXPECT_EQ(refused.kind(), failure_kind::usage) << shown;
        // Stops the test on a wrong count, because the next checks read element 0. A usage error
        // carries exactly one problem, placed at the program rather than at an input file.
        ASSERT_EQ(refused.problems().size(), 1u) << shown;
        EXPECT_EQ(refused.problems()[0].place, PROGRAM_PLACE) << shown;
        EXPECT_NE(refused.problems()[0].message, "") << shown;
    }
    // A delimiter is named in words, and a control character in the value is shown escaped.
    const failure tab = usage_failure({"analyse", "--delimiter", "\t\t", "x"});
    EXPECT_NE(std::string(tab.what()).find("is not auto, comma, tab or semicolon: \\x09\\x09"),
              std::string::npos)
        << tab.what();
}

// A real option given one value on a command line that is otherwise valid: accepted, or refused as
// a usage failure whose message holds `refusal`.
struct real_option_case {
    // Must hold at least the command itself, because the printer and the test body both read
    // element 0.
    std::vector<std::string> before; // the command and what it needs, before the option
    std::string option;
    std::string value;
    std::string refusal; // "" where the value is accepted
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// real_option_case. It makes a failing case readable as, for example, "count --tolerance nan".
void PrintTo(const real_option_case &c, std::ostream *os) {
    *os << c.before[0] << " " << c.option << " " << c.value;
}

class RealOptionTest : public testing::TestWithParam<real_option_case> {};

// Puts the line together as prefix, option, value and then a file. As the prefix is valid on its
// own terms, a refusal can be traced to the value under test, and the search for the expected text
// confirms that it was.
TEST_P(RealOptionTest, RefusesNonFiniteAndOutOfRangeValues) {
    const real_option_case &c = GetParam();
    std::vector<std::string> arguments = c.before;
    arguments.push_back(c.option);
    arguments.push_back(c.value);
    if (c.before[0] != "plan") {
        arguments.push_back("input.txt"); // plan takes no file
    }
    // Accepted values must leave early, since usage_failure reports a test failure when nothing is
    // thrown.
    if (c.refusal.empty()) {
        EXPECT_NO_THROW(parse(arguments));
        return;
    }
    const failure refused = usage_failure(arguments);
    EXPECT_EQ(refused.kind(), failure_kind::usage);
    ASSERT_EQ(refused.problems().size(), 1u);
    EXPECT_NE(refused.problems()[0].message.find(c.refusal), std::string::npos)
        << refused.problems()[0].message;
}

// The repeat unit of 4 sets the limit for --tolerance: half a repeat is 2, so 1.99 passes and 2 is
// refused. Changing the unit means changing those cases.
const std::vector<std::string> COUNT = {"count", "--samples", "s.csv", "--repeat-unit", "4"};
// Leaves out --repeat-unit so that a case can supply it, or --bin-width, as the option under test.
const std::vector<std::string> COUNT_BARE = {"count", "--samples", "s.csv"};
const std::vector<std::string> ANALYSE_PEAKS = {"analyse", "--samples", "s.csv", "--bin-width",
                                                "1"};
const std::vector<std::string> ANALYSE_BARE = {"analyse", "--samples", "s.csv"};
// Has no --compare-to, which some cases add themselves; PLAN_POWER includes it for the --power
// case, and PLAN_BARE omits --progenitor-rate so that this can be the tested option.
const std::vector<std::string> PLAN = {
    "plan", "--run", "1:48", "--fraction", "0.01", "--progenitor-rate", "0.6"};
const std::vector<std::string> PLAN_POWER = {"plan",       "--run",        "1:48",
                                             "--fraction", "0.01",         "--progenitor-rate",
                                             "0.6",        "--compare-to", "0.05"};
const std::vector<std::string> PLAN_BARE = {"plan", "--run", "1:48", "--fraction", "0.01"};

// An empty last field marks a value that must be accepted. Many bounds are tried on both sides:
// 2000 passes as a repeat unit and 2000.5 does not, and level 0.9999 passes while 0.99991 does
// not. Values such as nan, inf and 1e400, which overflows a double, must be quoted back as typed,
// so those cases look for the original text.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, RealOptionTest,
    testing::Values(
        // --tolerance nan once became a tolerance of 1 bp, analyse --repeat-unit nan a 1 bp unit.
        real_option_case{COUNT, "--tolerance", "nan",
                         "--tolerance: must be a finite number in (0, 2000], not 'nan'"},
        real_option_case{ANALYSE_BARE, "--repeat-unit", "nan",
                         "--repeat-unit: must be a finite number in (0, 2000], not 'nan'"},
        real_option_case{COUNT, "--tolerance", "inf", "not 'inf'"},
        real_option_case{COUNT, "--tolerance", "1.99", ""},
        // Half a repeat or more: neighbouring bins would overlap.
        real_option_case{COUNT, "--tolerance", "2", "half a repeat or more"},
        real_option_case{COUNT_BARE, "--repeat-unit", "-inf", "not '-inf'"},
        real_option_case{COUNT_BARE, "--repeat-unit", "1e400", "not '1e400'"},
        real_option_case{COUNT_BARE, "--repeat-unit", "0", "(0, 2000]"},
        real_option_case{COUNT_BARE, "--repeat-unit", "1e-308", ""},
        real_option_case{COUNT_BARE, "--repeat-unit", "2000", ""},
        real_option_case{COUNT_BARE, "--repeat-unit", "2000.5", "(0, 2000]"},
        real_option_case{COUNT_BARE, "--repeat-unit", "4bp", "not '4bp'"},
        real_option_case{COUNT_BARE, "--bin-width", "NaN", "not 'NaN'"},
        real_option_case{COUNT_BARE, "--bin-width", "0", "(0, 2000]"},
        real_option_case{COUNT, "--min-height", "nan", "in [0, 1e+06], not 'nan'"},
        real_option_case{COUNT, "--min-height", "0", ""},
        real_option_case{COUNT, "--min-height", "-1", "[0, 1e+06]"},
        real_option_case{COUNT, "--min-relative-height", "nan", "in [0, 1], not 'nan'"},
        real_option_case{COUNT, "--min-relative-height", "1", ""},
        real_option_case{COUNT, "--min-relative-height", "1.0000001", "[0, 1]"},
        real_option_case{ANALYSE_PEAKS, "--min-height", "infinity", "not 'infinity'"},
        real_option_case{ANALYSE_PEAKS, "--min-relative-height", "-0.1", "[0, 1]"},
        real_option_case{{"analyse"}, "--level", "nan", "in [0.5, 0.9999], not 'nan'"},
        real_option_case{{"analyse"}, "--level", "0.9999", ""},
        real_option_case{{"analyse"}, "--level", "0.99991", "[0.5, 0.9999]"},
        real_option_case{{"compare"}, "--repeat-unit", "nan", "(0, 2000]"},
        real_option_case{{"compare"}, "--repeat-unit", "3", ""},
        real_option_case{{"compare"}, "--stutter-window", "-2000:1", ""},
        real_option_case{{"compare"}, "--stutter-window", "-1:nan", "not '-1:nan'"},
        real_option_case{{"analyse"},
                         "--stutter-window",
                         "-1e300:1",
                         "LO and HI must lie in [-2000, 2000] repeats"},
        real_option_case{PLAN_BARE, "--progenitor-rate", "nan", "finite number above 0"},
        real_option_case{PLAN_BARE, "--progenitor-rate", "1e309", "not '1e309'"},
        real_option_case{PLAN, "--level", "nan", "[0.5, 0.9999]"},
        real_option_case{PLAN, "--alpha", "nan", "in (0, 1), not 'nan'"},
        real_option_case{PLAN, "--alpha", "1", "(0, 1)"},
        real_option_case{PLAN, "--compare-to", "nan", "in [0, 1), not 'nan'"},
        real_option_case{PLAN, "--compare-to", "0", ""},
        real_option_case{PLAN, "--target-width", "nan", "in (0, 1], not 'nan'"},
        real_option_case{PLAN, "--target-width", "1", ""},
        real_option_case{PLAN_POWER, "--power", "nan", "in (0, 1), not 'nan'"}));

// The ranges in --help and the messages: bounds in shortest round-trip form (never 309 digits or
// a tiny bound printed as 0.000000), each end open or closed as it is.
TEST(RealRange, NamesItsBoundsShortest) {
    // The braces hold the lower bound, whether it is open, the upper bound and whether that is
    // open. {0, false, 1, true} thus reads "[0, 1)". An infinite upper bound is put in words
    // instead: "above 0" when the lower end is open, "at least -2.5" when it is closed.
    const std::pair<real_range, std::string> cases[] = {
        {{0, true, 2000, false}, "(0, 2000]"},
        {{0.5, false, 0.9999, false}, "[0.5, 0.9999]"},
        {{0, false, 1, true}, "[0, 1)"},
        {{1e-308, true, std::numeric_limits<double>::max(), false},
         "(1e-308, 1.7976931348623157e+308]"},
        {{0, true, std::numeric_limits<double>::infinity(), true}, "above 0"},
        {{-2.5, false, std::numeric_limits<double>::infinity(), true}, "at least -2.5"},
    };
    for (const auto &[range, text] : cases) {
        EXPECT_EQ(range_text(range), text);
    }
    // A value just inside a tiny open bound is accepted, the bound itself is not.
    const real_range tiny{1e-308, true, 1, false};
    // The helper takes the text of the option, so it judges form as well as range: an empty string
    // and a number with a trailing space are both refused.
    EXPECT_TRUE(real_in_range("2e-308", tiny));
    EXPECT_FALSE(real_in_range("1e-308", tiny));
    EXPECT_FALSE(real_in_range("", tiny));
    EXPECT_FALSE(real_in_range("0.5 ", tiny));
}

// Catches only `failure`; an exception of another type passes on to GoogleTest, which reports it
// against the running test.
failure usage_failure(const std::vector<std::string> &arguments) {
    try {
        parse(arguments);
    } catch (const failure &refused) {
        return refused;
    }
    ADD_FAILURE() << "no failure";
    // Reached only when nothing was thrown. The kind is deliberately not usage, so a caller's
    // check of the kind fails too.
    return failure(failure_kind::computation, "");
}

} // namespace
} // namespace mutfreq::test
