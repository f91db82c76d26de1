/*
 * Passes argument lists to parse_command_line and checks the parsed_command that comes back. The
 * result carries the kind of command, the options, the exit code and the texts to print, so the
 * tests read them as plain values and need not capture output or end the process. Most tests go
 * through parse, which adds the program name and a fixed default thread count. Limits are tested
 * from both sides: accepted extremes in one test, values just beyond them among the usage errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.hpp"

namespace mutfreq::test {
namespace {

parsed_command parse(std::vector<std::string> arguments) {
    // The program name goes in before any pointer is taken, since an insertion can move the
    // strings and leave earlier c_str() pointers dangling.
    arguments.insert(arguments.begin(), "mutfreq");
    std::vector<const char *> argv;
    for (const std::string &argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // The last argument is the default thread count, which DefaultsOfAnalyse expects back as 3.
    return parse_command_line(static_cast<int>(argv.size()), argv.data(), 3);
}

// Only a bare program name selects the classic program; one empty argument is a usage error, as
// UsageErrors shows.
TEST(CommandLine, NoArgumentsIsTheClassicProgram) {
    const char *argv[] = {"mutfreq"};
    EXPECT_EQ(parse_command_line(1, argv, 3).kind, command_kind::classic);
}

TEST(CommandLine, DefaultsOfAnalyse) {
    const parsed_command command = parse({"analyse", "a.csv"});
    // An assertion, so that the options are not examined after a failed parse; the parser's own
    // message is shown instead.
    ASSERT_EQ(command.kind, command_kind::analyse) << command.err_text;
    const analyse_options &options = command.options;
    EXPECT_EQ(options.files, std::vector<std::string>{"a.csv"});
    EXPECT_EQ(options.seed, DEFAULT_SEED);
    EXPECT_EQ(options.replicates, 1000);
    EXPECT_EQ(options.format, output_format::text);
    EXPECT_FALSE(options.per_allele);
    // 0 stands for automatic choice, the same value that the word auto gives.
    EXPECT_EQ(options.delimiter, 0);
    EXPECT_EQ(options.output_file, "");
    EXPECT_EQ(options.threads, 3);
    EXPECT_FALSE(options.quiet);
}

TEST(CommandLine, EveryOptionOfAnalyse) {
    // The spelling analyze names the same command. The values include the lowest seed, the highest
    // number of replicates and the lowest number of threads, and a lone "-" among the files is
    // kept in its place as a file, not taken for an option.
    const parsed_command command =
        parse({"analyze", "--seed", "-2147483648", "--replicates", "1000000", "--format", "csv",
               "--alleles", "--delimiter", "tab", "-o", "out.csv", "--threads", "1", "-q", "a", "-",
               "b"});
    ASSERT_EQ(command.kind, command_kind::analyse) << command.err_text;
    const analyse_options &options = command.options;
    EXPECT_EQ(options.files, (std::vector<std::string>{"a", "-", "b"}));
    // Written as a difference because 2147483648 does not fit a 32-bit int, and the minus sign
    // would apply only after the literal had been given a wider type.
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
        EXPECT_EQ(parse({"analyse", "--format", name, "x"}).options.format, format) << name;
    }
    // A delimiter can be given as a word or as the character itself.
    const std::pair<const char *, char> delimiters[] = {
        {"auto", 0},  {"comma", ','},     {",", ','}, {"tab", '\t'},
        {"\t", '\t'}, {"semicolon", ';'}, {";", ';'}};
    for (const auto &[name, delimiter] : delimiters) {
        EXPECT_EQ(parse({"analyse", "--delimiter", name, "x"}).options.delimiter, delimiter)
            << name;
    }
}

TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
    const parsed_command help = parse({"--help"});
    EXPECT_EQ(help.kind, command_kind::finished);
    EXPECT_EQ(help.exit_code, EXIT_DONE);
    // Position 0 means that the help opens with the examples.
    EXPECT_EQ(help.out_text.rfind("Examples:\n  mutfreq analyse", 0), 0u) << help.out_text;
    const parsed_command analyse_help = parse({"analyse", "--help"});
    EXPECT_EQ(analyse_help.exit_code, EXIT_DONE);
    EXPECT_EQ(analyse_help.out_text.rfind("Examples:\n  mutfreq analyse", 0), 0u);
    EXPECT_NE(analyse_help.out_text.find("--replicates"), std::string::npos);
    const parsed_command version = parse({"--version"});
    EXPECT_EQ(version.exit_code, EXIT_DONE);
    EXPECT_EQ(version.out_text, std::string("mutfreq ") + MUTFREQ_VERSION + "\n");
}

TEST(CommandLine, UsageErrors) {
    // Several values lie one step outside a limit: seeds 2147483648 and -2147483649, replicates 0
    // and 1000001, threads 0 and 1025. In "--seed x" the x is taken as the seed, and "--alleles"
    // is refused with the default text format and with json, though csv accepts it.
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
        const parsed_command command = parse(arguments);
        std::string shown;
        for (const auto &argument : arguments) {
            // The quotes make an empty argument visible in a failure message.
            shown += " '" + argument + "'";
        }
        EXPECT_EQ(command.kind, command_kind::finished) << shown;
        EXPECT_EQ(command.exit_code, EXIT_USAGE) << shown;
        EXPECT_EQ(command.out_text, "") << shown;
        EXPECT_EQ(command.err_text.rfind("mutfreq: ", 0), 0u) << shown << command.err_text;
    }
    // A delimiter is named in words, and a control character in the value is shown escaped.
    const parsed_command tab = parse({"analyse", "--delimiter", "\t\t", "x"});
    // One tab is a valid delimiter but two are not. The doubled backslashes search for the visible
    // characters \x09, not for a tab.
    EXPECT_NE(tab.err_text.find("is not auto, comma, tab or semicolon: \\x09\\x09"),
              std::string::npos)
        << tab.err_text;
}

} // namespace
} // namespace mutfreq::test
