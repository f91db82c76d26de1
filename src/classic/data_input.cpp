/*
 * Fills a data_set from the input in one of two ways. The batch reader takes ge, wells and counts
 * run by run and ends the process at the first value refused; the dialogue asks for one kind of
 * value at a time and repeats the question for most values it refuses. In both, the run count
 * comes first because it sizes ge and wells, the sizes come before the progenitors that are looked
 * up among them, and the wells of a run come before its counts, which are checked against them.
 */
#include "classic/data_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "classic/count_table.hpp"
#include "classic/fatal.hpp"
#include "classic/input.hpp"
#include "state/data_set.hpp"

namespace mutfreq {
namespace {

// Runs are numbered from 0 in the code and from 1 in messages: of_run("the ge", 0) gives "the ge
// of run 1".
std::string of_run(const char *what, int run) {
    return std::string(what) + " of run " + std::to_string(run + 1);
}

[[noreturn]] void refuse(const data_problem &problem) {
    fatal_exit(1, "error: %s\n", problem.message.c_str());
}

// The number of runs, refused unless it fits the analysis' tables; sizes the run lists.
void read_run_count(data_set &data) {
    const std::int32_t runs = require_int("the number of runs");
    if (const auto problem = check_run_count(runs)) {
        refuse(*problem);
    }
    // The length of ge serves as the number of runs from here on (run_count), and the later loops
    // assign by index, so both lists get their full length now, after the check.
    data.ge.assign(static_cast<std::size_t>(runs), 0.0);
    data.wells.assign(static_cast<std::size_t>(runs), 0);
}

// The callers differ in the least count they accept: 0 for batch input, 1 for the dialogue.
std::int32_t read_allele_count(std::int32_t smallest) {
    const std::int32_t alleles = require_int("the number of alleles");
    if (const auto problem = check_allele_count(alleles, smallest)) {
        refuse(*problem);
    }
    return alleles;
}

std::string size_field(int allele) {
    return "the size of allele " + std::to_string(allele + 1);
}

std::string count_field(int allele, int run) {
    return "the seen count of allele " + std::to_string(allele + 1) + " in run " +
           std::to_string(run + 1);
}

// The sizes are stored as they are read, so a count far beyond the input allocates nothing.
// Unchecked: the dialogue checks the whole list once it has been typed.
void read_allele_sizes(data_set &data, std::int32_t alleles) {
    // The dialogue calls this again after a repeated size; without the clearing, the new list
    // would be appended to the old one.
    data.allele_size.clear();
    for (std::int32_t a = 0; a < alleles; ++a) {
        data.allele_size.push_back(require_int(size_field(a)));
    }
}

// The first size of the list that repeats an earlier one.
std::optional<data_problem> repeated_size(const std::vector<std::int32_t> &sizes) {
    // A fresh register for each call, so a retyped list is judged on its own. In the list 120,
    // 124, 120 it is the third size that is reported.
    size_register seen;
    for (std::size_t a = 0; a < sizes.size(); ++a) {
        if (auto problem = check_allele_size(seen, static_cast<int>(a), sizes[a])) {
            return problem;
        }
    }
    return std::nullopt;
}

// Unchecked: each reader checks the counts its own way.
void read_counts_of_run(data_set &data, int r) {
    // The table is indexed by allele first, so one run of input fills a column. The rows must
    // already exist and be longer than r.
    for (std::size_t a = 0; a < data.seen_count.size(); ++a) {
        data.seen_count[a][r] = require_int(count_field(static_cast<int>(a), r));
    }
}

void print_sizes(const data_set &data) {
    for (const std::int32_t size : data.allele_size) {
        std::printf("%d ", size);
    }
    std::printf("\n");
}

std::int32_t run_count(const data_set &data) {
    return static_cast<std::int32_t>(data.ge.size());
}

} // namespace

data_set read_batch_data() {
    data_set data;
    read_run_count(data);
    // A count of 0 passes here and leaves the size list empty, so the progenitor check below has
    // nothing to match.
    const std::int32_t alleles = read_allele_count(0);
    // Every value is refused as soon as it is read. The sizes are stored as they are read, so a
    // count far beyond the input allocates nothing.
    size_register sizes;
    for (std::int32_t a = 0; a < alleles; ++a) {
        data.allele_size.push_back(require_int(size_field(a)));
        if (const auto problem = check_allele_size(sizes, a, data.allele_size.back())) {
            refuse(*problem);
        }
    }
    for (int i = 0; i < 2; ++i) {
        // Each progenitor is checked before the next is read, and each on its own, so the same
        // size given twice, for a homozygous subject, is looked up twice in the same list.
        data.progenitor[i] =
            require_int(i == 0 ? "the first progenitor size" : "the second progenitor size");
        if (const auto problem = check_progenitor(data.allele_size, data.progenitor[i])) {
            refuse(*problem);
        }
    }
    // Made only now, when as many sizes as alleles have really been read, so the number of rows is
    // backed by input.
    data.seen_count = require_count_table(alleles, run_count(data));
    for (int r = 0; r < run_count(data); ++r) {
        data.ge[r] = require_real(of_run("the ge", r));
        if (const auto problem = check_ge(r, data.ge[r])) {
            refuse(*problem);
        }
        // Has to be read before the counts of the run, because it is their upper limit.
        data.wells[r] = require_int(of_run("the number of wells", r));
        if (const auto problem = check_wells(r, data.wells[r])) {
            refuse(*problem);
        }
        for (std::int32_t a = 0; a < alleles; ++a) {
            data.seen_count[a][r] = require_int(count_field(a, r));
            if (const auto problem = check_seen_count(a, r, data.seen_count[a][r], data.wells[r])) {
                refuse(*problem);
            }
        }
    }
    return data;
}

data_set enter_data_interactive() {
    data_set data;
    std::printf("%s\n\n%s\n\n%s\n\n%s\n\n\n%s", "GENERAL INFORMATION ON INTERACTIVE DATA ENTRY:",
                "RUNS: A run  consists of a number  of  wells examined at a  particular genome "
                "equivalent  amount of  dna.   Different runs can have  the same amount of dna, "
                "but this is unusual.",
                "ALLELES: Alleles are  identified through integer  numbers that we term size.  The "
                "size is only the label for the allele -- it is not used in any calculation.",
                "GENERAL: Lists of numbers can be entered on several lines (the program keeps "
                "reading until it has enough numbers then quits reading.  Numbers themselves "
                "cannot span lines.  Thus 123 CANNOT be written as 1 at the end of a line and 23 "
                "at the beginning of the next line.",
                "Enter the number of runs (number of dna amounts):");
    read_run_count(data);

    std::printf("Enter the number of alleles seen:");
    // With no alleles no progenitor could ever match.
    const std::int32_t alleles = read_allele_count(1);

    // A size given twice asks for the whole list again.
    for (;;) {
        std::printf("Enter the sizes of the %d alleles:", alleles);
        // The whole list is read before it is judged, so the sizes typed after a repeated one are
        // consumed and not mistaken for the start of the new list.
        read_allele_sizes(data, alleles);
        const auto problem = repeated_size(data.allele_size);
        if (!problem) {
            break;
        }
        std::printf("%s. Reenter the allele sizes.\n", problem->message.c_str());
    }

    for (;;) {
        std::printf("Enter the size of the 2 progenitor alleles. If the subject is homozygous, "
                    "enter the size of the 1 progenitor twice.");
        // Both sizes are read before either is checked, unlike in the batch reader, so one wrong
        // size means typing both again.
        data.progenitor[0] = require_int("the first progenitor size");
        data.progenitor[1] = require_int("the second progenitor size");
        if (!check_progenitor(data.allele_size, data.progenitor[0]) &&
            !check_progenitor(data.allele_size, data.progenitor[1])) {
            break;
        }
        std::printf("progenitor allele size does not appear in the list of allele sizes. Reenter "
                    "progenitor sizes.\n");
    }

    std::printf("For each run, enter the expected genomes.\n");
    for (int r = 0; r < run_count(data); ++r) {
        for (;;) {
            std::printf("Expected ge for run %d:", r + 1);
            const double ge = require_real(of_run("the ge", r));
            // A NaN compares false with both limits below and would reach the last branch as an
            // accepted value, so it is caught first.
            if (std::isnan(ge)) {
                fatal_exit(1, "error: the ge of run %d is not a number\n", r + 1);
            }
            // Both limits are themselves accepted: 0.001 and 1000 are stored, 0.0005 and 1001 are
            // asked for again.
            if (ge < 0.001) {
                std::printf("expected ge of %lf is less than the tolerance of .001. Re enter "
                            "please.\n",
                            ge);
            } else if (ge > 1000) {
                std::printf("expected ge of %lf is greater than the tolerance of 1000. Re enter "
                            "please.\n",
                            ge);
            } else {
                data.ge[r] = ge;
                break;
            }
        }
    }

    std::printf("For each run, enter the number of replicates.\n");
    for (int r = 0; r < run_count(data); ++r) {
        for (;;) {
            std::printf("Replicates for run %d:", r + 1);
            // Stored before it is checked; a refused value is overwritten by the next answer, and
            // the loop ends only with an accepted one.
            data.wells[r] = require_int(of_run("the number of wells", r));
            const auto problem = check_wells(r, data.wells[r]);
            if (!problem) {
                break;
            }
            std::printf("%s. Re enter please.\n", problem->message.c_str());
        }
    }

    std::printf("now enter the number of of times each allele was seen for each run\n");
    std::printf("alleles sizes: ");
    print_sizes(data);
    // Made once, outside the loop: when the user rejects the table, the next pass overwrites every
    // count in place.
    data.seen_count = require_count_table(alleles, run_count(data));

    for (;;) {
        for (int r = 0; r < run_count(data); ++r) {
            std::printf("alleles seen for run %d:", r + 1);
            read_counts_of_run(data, r);
            // A count outside 0 .. wells is asked for again, on its own.
            for (std::int32_t a = 0; a < alleles; ++a) {
                // A reference into the table, so a corrected count lands in its cell and the loop
                // condition tests the new value. The run has been read in full by then, so
                // corrections follow its last count in the input.
                std::int32_t &count = data.seen_count[a][r];
                while (const auto problem = check_seen_count(a, r, count, data.wells[r])) {
                    std::printf("%s. Re enter please.\n", problem->message.c_str());
                    std::printf("Seen count of allele %d in run %d:", a + 1, r + 1);
                    count = require_int(count_field(a, r));
                }
            }
        }
        std::printf("your table:\n");
        print_count_table(data.seen_count, run_count(data));
        std::printf("is this correct? (y/n) ");
        // The first character is what the last count left behind it (normally the line end).
        const int left_behind = read_char();
        // Typing 3, the line end and then n makes the first read take the line end and this one
        // the n. After an end of input no second read is tried.
        const int answer = left_behind == EOF ? EOF : read_char();
        if (answer == EOF) {
            fatal_exit(1, "error: end of input before the answer to \"is this correct?\"\n");
        }
        // Only a lower-case n repeats the entry; any other character accepts the table.
        if (answer != 'n') {
            break;
        }
        std::printf("reenter data\n");
        // Only the counts are entered again; sizes, progenitors, ge and wells stay as accepted,
        // and the sizes are shown once more as the column order.
        print_sizes(data);
    }
    return data;
}

} // namespace mutfreq
