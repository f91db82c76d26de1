// Fuzz driver of the table reader: reads standard input whole, reads it as a table file, prints
// its problems on standard error (exit code 1) or the number of subjects (exit code 0), and
// aborts (a crash for the fuzzer) if the result breaks a promise the reader makes to its callers:
// problems and warnings of one line each, at most MAX_LISTED_PROBLEMS of each and a closing note,
// no data set when there is a problem, and otherwise data sets that the analysis can take as they
// are, with names free of control characters. Memory
// and undefined-behaviour faults are the sanitizers' to find.
//
//   build/fuzz-afl/table_reader_fuzz < FILE
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "support/limits.hpp"
#include "tables/cell_values.hpp"
#include "tables/table_reader.hpp"

namespace {

void require(bool holds, const char *promise) {
    if (!holds) {
        std::fprintf(stderr, "table_reader_fuzz: broken: %s\n", promise);
        std::abort();
    }
}

void check_data_set(const mutfreq::data_set &d) {
    const std::size_t runs = d.ge.size();
    require(runs >= 1 && runs <= static_cast<std::size_t>(mutfreq::MAX_RUNS), "1 to 50 runs");
    require(d.wells.size() == runs, "wells per run");
    require(d.seen_count.size() == d.allele_size.size(), "a count row per allele");
    require(!d.subject.empty(), "a subject name");
    require(!mutfreq::find_control_code_point(d.subject), "no control character in a name");
    std::set<std::int32_t> sizes(d.allele_size.begin(), d.allele_size.end());
    require(sizes.size() == d.allele_size.size(), "no size twice");
    require(sizes.contains(d.progenitor[0]) && sizes.contains(d.progenitor[1]),
            "progenitors among the alleles");
    for (std::size_t r = 0; r < runs; ++r) {
        require(std::isfinite(d.ge[r]) && d.ge[r] > 0, "ge finite and above 0");
        require(d.wells[r] >= 1, "wells at least 1");
    }
    int kept = 0;
    for (std::size_t a = 0; a < d.allele_size.size(); ++a) {
        require(d.seen_count[a].size() == runs, "a count per run");
        bool seen = false;
        for (std::size_t r = 0; r < runs; ++r) {
            require(d.seen_count[a][r] >= 0 && d.seen_count[a][r] <= d.wells[r],
                    "counts in 0..wells");
            seen = seen || d.seen_count[a][r] > 0;
        }
        const std::int32_t size = d.allele_size[a];
        kept += seen || size == d.progenitor[0] || size == d.progenitor[1] ? 1 : 0;
    }
    require(kept <= mutfreq::MAX_KEPT_ALLELES, "at most 50 kept alleles");
}

// Reads one input with the delimiter detected (0) or forced; the exit code of the program for it.
int read_with(std::string_view text, bool print, char delimiter) {
    mutfreq::read_options options;
    options.delimiter = delimiter;
    const mutfreq::table_input input = mutfreq::read_table_text("<stdin>", text, options);

    require(input.files.size() == 1 && input.files[0].bytes == text.size(), "provenance");
    require(input.problems.size() <= mutfreq::MAX_LISTED_PROBLEMS + 1, "problems capped");
    require(input.warnings.size() <= mutfreq::MAX_LISTED_PROBLEMS + 1, "warnings capped");
    for (const mutfreq::input_problem &warning : input.warnings) {
        const std::string line = mutfreq::format_warning(warning);
        require(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
                "a warning is one line");
    }
    for (const mutfreq::input_problem &problem : input.problems) {
        const std::string line = mutfreq::format_problem(problem);
        require(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
                "a problem is one line");
        if (print) {
            std::cerr << line << '\n';
        }
    }
    if (!input.problems.empty()) {
        require(input.subjects.empty(), "no data set with a problem");
        return 1;
    }
    for (const mutfreq::data_set &subject : input.subjects) {
        check_data_set(subject);
    }
    if (print) {
        std::cerr << input.subjects.size() << " subjects\n";
    }
    return 0;
}

// Reads it as detected, and where it holds a semicolon also as forced semicolon-separated (the
// decimal-comma reading of reals) and forced comma-separated (the hint of a semicolon header).
int read_one(std::string_view text, bool print) {
    const int code = read_with(text, print, 0);
    if (text.find(';') != std::string_view::npos) {
        read_with(text, false, ';');
        read_with(text, false, ',');
    }
    return code;
}

} // namespace

#include "persistent_main.hpp"
