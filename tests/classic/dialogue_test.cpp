#include <gtest/gtest.h>

#include <string>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

// The help text, with its runs of two and three blanks, and the first prompt.
const std::string HELP =
    "GENERAL INFORMATION ON INTERACTIVE DATA ENTRY:\n\n"
    "RUNS: A run  consists of a number  of  wells examined at a  particular genome equivalent  "
    "amount of  dna.   Different runs can have  the same amount of dna, but this is unusual.\n\n"
    "ALLELES: Alleles are  identified through integer  numbers that we term size.  The size is "
    "only "
    "the label for the allele -- it is not used in any calculation.\n\n"
    "GENERAL: Lists of numbers can be entered on several lines (the program keeps reading until it "
    "has enough numbers then quits reading.  Numbers themselves cannot span lines.  Thus 123 "
    "CANNOT "
    "be written as 1 at the end of a line and 23 at the beginning of the next line.\n\n\n"
    "Enter the number of runs (number of dna amounts):";
const std::string ALLELES_PROMPT = "Enter the number of alleles seen:";
const std::string PROGENITOR_PROMPT =
    "Enter the size of the 2 progenitor alleles. If the subject is homozygous, enter the size of "
    "the 1 progenitor twice.";
const std::string PROGENITOR_AGAIN = "progenitor allele size does not appear in the list of allele "
                                     "sizes. Reenter progenitor sizes.\n";
const std::string GE_HEADING = "For each run, enter the expected genomes.\n";
const std::string WELLS_HEADING = "For each run, enter the number of replicates.\n";
const std::string COUNTS_HEADING =
    "now enter the number of of times each allele was seen for each run\n";
const std::string QUESTION = "is this correct? (y/n) ";

std::string ge_too_small(const char *printed) {
    return std::string("expected ge of ") + printed +
           " is less than the tolerance of .001. Re enter please.\n";
}

std::string ge_too_large(const char *printed) {
    return std::string("expected ge of ") + printed +
           " is greater than the tolerance of 1000. Re enter please.\n";
}

// The dialogue up to the first count prompt for the example's sizes, progenitors 94 and 98, ge
// 0.75 and wells 120, 120, 88.
const std::string EXAMPLE_OPENING =
    HELP + ALLELES_PROMPT + "Enter the sizes of the 3 alleles:" + PROGENITOR_PROMPT + GE_HEADING +
    "Expected ge for run 1:Expected ge for run 2:Expected ge for run 3:" + WELLS_HEADING +
    "Replicates for run 1:Replicates for run 2:Replicates for run 3:" + COUNTS_HEADING +
    "alleles sizes: 88 94 98 \n";
const std::string EXAMPLE_ANSWERS = "3\n3\n88 94 98\n94 98\n0.75\n0.75\n0.75\n120\n120\n88\n";
const std::string EXAMPLE_COUNT_ENTRY =
    std::string("alleles seen for run 1:alleles seen for run 2:alleles seen for run 3:") +
    "your table:\n3\t66\t88\t\n5\t60\t55\t\n3\t63\t88\t\n" + QUESTION;

// After the confirmation the dialogue runs the analysis of the record that holds the same data,
// so the rest of its output is that of mode '7' under the same clock reading.
std::string batch_output(const std::string &record) {
    const outcome batch = run_mutfreq("7" + record, 5);
    EXPECT_EQ(batch.exit_code, 0) << batch.output;
    return batch.output;
}

void expect_dialogue(const std::string &answers, const std::string &dialogue,
                     const std::string &analysis) {
    const outcome result = run_mutfreq("3" + answers, 5);
    EXPECT_EQ(result.output, dialogue + analysis);
    EXPECT_EQ(result.exit_code, 0);
}

const std::string EXAMPLE_RECORD =
    "3 3 88 94 98 94 98 0.75 120 3 66 88 0.75 120 5 60 55 0.75 88 3 63 88";

// A wrong progenitor pair is asked for again, both sizes; a ge outside [0.001, 1000] is asked for
// again under the same run number, printed with six decimals; the bounds themselves pass. The
// counts are rejected once with 'n' and entered again, then accepted with 'N'.
TEST(Dialogue, EveryReAskLoopAndARejectedTable) {
    const std::string answers = "2\n3\n88 94 98\n"
                                "94 99\n"
                                "94 94\n"
                                "0.0009\n-5\n1000.5\n0.001\n"
                                "1e6\ninf\n1000\n"
                                "120 88\n"
                                "3 66 88\n5 60 55\n"
                                "n\n"
                                "3 66 88\n5 60 0\n"
                                "N\n";
    const std::string dialogue =
        HELP + ALLELES_PROMPT + "Enter the sizes of the 3 alleles:" + PROGENITOR_PROMPT +
        PROGENITOR_AGAIN + PROGENITOR_PROMPT + GE_HEADING +
        "Expected ge for run 1:" + ge_too_small("0.000900") +
        "Expected ge for run 1:" + ge_too_small("-5.000000") +
        "Expected ge for run 1:" + ge_too_large("1000.500000") +
        "Expected ge for run 1:" + "Expected ge for run 2:" + ge_too_large("1000000.000000") +
        "Expected ge for run 2:" + ge_too_large("inf") + "Expected ge for run 2:" + WELLS_HEADING +
        "Replicates for run 1:Replicates for run 2:" + COUNTS_HEADING +
        "alleles sizes: 88 94 98 \n" + "alleles seen for run 1:alleles seen for run 2:" +
        "your table:\n3\t66\t88\t\n5\t60\t55\t\n" + QUESTION + "reenter data\n88 94 98 \n" +
        "alleles seen for run 1:alleles seen for run 2:" +
        "your table:\n3\t66\t88\t\n5\t60\t0\t\n" + QUESTION;
    expect_dialogue(answers, dialogue,
                    batch_output("2 3 88 94 98 94 94 0.001 120 3 66 88 1000 88 5 60 0"));
}

// The example entered by hand. Only a lower-case 'n' rejects the table; any other answer accepts
// it. The character right after the last count is skipped, so the answer is the one after it.
TEST(Dialogue, AnyAnswerButLowerCaseNAccepts) {
    const std::string analysis = batch_output(EXAMPLE_RECORD);
    const std::string counts_without_line_end = "3 66 88\n5 60 55\n3 63 88";
    for (const char *ending : {"\nN", "\ny", "\nY", "\n\n", "  ", "\nyes please", " x"}) {
        const std::string answers = EXAMPLE_ANSWERS + counts_without_line_end + ending;
        SCOPED_TRACE(std::string("answer '") + ending + "'");
        expect_dialogue(answers, EXAMPLE_OPENING + EXAMPLE_COUNT_ENTRY, analysis);
    }
}

// A homozygous subject may be entered with the same size twice; sizes are labels, so a size of 0
// or a negative size is as good as any.
TEST(Dialogue, HomozygousSubjectAndUnusualSizes) {
    const std::string answers = "1\n3\n0 -7 5\n-7 -7\n2\n40\n3 20 0\ny";
    const std::string dialogue = HELP + ALLELES_PROMPT +
                                 "Enter the sizes of the 3 alleles:" + PROGENITOR_PROMPT +
                                 GE_HEADING + "Expected ge for run 1:" + WELLS_HEADING +
                                 "Replicates for run 1:" + COUNTS_HEADING +
                                 "alleles sizes: 0 -7 5 \nalleles seen for run 1:your table:\n"
                                 "3\t20\t0\t\n" +
                                 QUESTION;
    expect_dialogue(answers, dialogue, batch_output("1 3 0 -7 5 -7 -7 2 40 3 20 0"));
}

// A size given twice asks for all the sizes again; a number of wells below 1 asks for that run's
// wells again; a count below 0 or above its run's wells asks for that count again, on its own,
// after the rest of the run's list has been read. Each says what is wrong in one line first.
TEST(Dialogue, RepeatedSizeWellsBelowOneAndCountsOutsideTheWellsAreAskedForAgain) {
    const std::string answers = "2\n3\n88 94 88\n"
                                "88 94 98\n"
                                "94 98\n"
                                "0.75\n0.75\n"
                                "0\n-3\n120\n88\n"
                                "3 121 88\n66\n"
                                "-1 60 89\n5\n55\n"
                                "y";
    const std::string dialogue =
        HELP + ALLELES_PROMPT + "Enter the sizes of the 3 alleles:" +
        "the size of allele 3 must differ from the other allele sizes, not 88 (the size of allele "
        "1). Reenter the allele sizes.\n" +
        "Enter the sizes of the 3 alleles:" + PROGENITOR_PROMPT + GE_HEADING +
        "Expected ge for run 1:Expected ge for run 2:" + WELLS_HEADING + "Replicates for run 1:" +
        "the number of wells of run 1 must be at least 1, not 0. Re enter please.\n" +
        "Replicates for run 1:" +
        "the number of wells of run 1 must be at least 1, not -3. Re enter please.\n" +
        "Replicates for run 1:Replicates for run 2:" + COUNTS_HEADING +
        "alleles sizes: 88 94 98 \n" + "alleles seen for run 1:" +
        "the seen count of allele 2 in run 1 must be between 0 and the 120 wells of the run, not "
        "121. Re enter please.\n" +
        "Seen count of allele 2 in run 1:" + "alleles seen for run 2:" +
        "the seen count of allele 1 in run 2 must be between 0 and the 88 wells of the run, not "
        "-1. Re enter please.\n" +
        "Seen count of allele 1 in run 2:" +
        "the seen count of allele 3 in run 2 must be between 0 and the 88 wells of the run, not "
        "89. Re enter please.\n" +
        "Seen count of allele 3 in run 2:" + "your table:\n3\t66\t88\t\n5\t60\t55\t\n" + QUESTION;
    expect_dialogue(answers, dialogue,
                    batch_output("2 3 88 94 98 94 98 0.75 120 3 66 88 0.75 88 5 60 55"));
}

} // namespace
} // namespace mutfreq::test
