// Fuzz driver of the peak-table and sample-sheet readers and of the calling: reads standard input
// whole, takes what comes before the first form feed (\f) as the sample sheet and the rest as a
// peak table (without a form feed, the whole input is both), reads them twice (with the default
// options, and with the blue dye picked and peaks without heights allowed), calls the wells with
// ladder binning and with clustering, and aborts (a crash for the fuzzer) if a promise is broken:
// problems of one line each, at most MAX_LISTED_PROBLEMS of them and a closing note, nothing read
// when there is a problem, every peak a sample of the sheet, every well's calls within its subject,
// seen counts within the wells, and a count table that the table reader takes back without a
// problem and with the same counts. Memory and undefined-behaviour faults are the sanitizers'.
//
//   build/fuzz-afl/peak_input_fuzz < FILE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "calling/well_calls.hpp"
#include "commands/count_command.hpp"
#include "support/limits.hpp"
#include "tables/peak_input.hpp"
#include "tables/table_reader.hpp"

namespace {

void require(bool holds, const char *promise) {
    if (!holds) {
        std::fprintf(stderr, "peak_input_fuzz: broken: %s\n", promise);
        std::abort();
    }
}

void check_problems(const std::vector<mutfreq::input_problem> &problems, bool print) {
    require(problems.size() <= mutfreq::MAX_LISTED_PROBLEMS + 1, "problems capped");
    for (const mutfreq::input_problem &problem : problems) {
        const std::string line = mutfreq::format_problem(problem);
        require(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
                "a problem is one line");
        if (print) {
            std::cerr << line << '\n';
        }
    }
}

void check_calls(const mutfreq::peak_input &input, const mutfreq::peak_options &options,
                 bool print) {
    mutfreq::counted_plate plate;
    plate.input = input;
    plate.calls = mutfreq::call_wells(input, options.calling);
    check_problems(plate.calls.problems, print);
    if (!plate.calls.problems.empty()) {
        return;
    }
    require(plate.calls.wells.size() == input.sheet.size(), "a well per sheet row");
    for (const mutfreq::subject_calls &subject : plate.calls.subjects) {
        require(subject.seen.size() == subject.alleles.size(), "a count row per allele");
        for (const auto &row : subject.seen) {
            require(row.size() == subject.groups.size(), "a count per run");
            for (std::size_t g = 0; g < row.size(); ++g) {
                require(row[g] >= 0 && row[g] <= subject.groups[g].wells, "counts in 0..wells");
            }
        }
        std::set<std::int32_t> sizes(subject.alleles.begin(), subject.alleles.end());
        require(sizes.contains(subject.progenitors[0]) && sizes.contains(subject.progenitors[1]),
                "progenitors among the alleles");
    }
    const std::string table = mutfreq::format_count_table(plate, options, ',');
    const mutfreq::table_input back =
        mutfreq::read_table_text("<count table>", table, mutfreq::read_options{});
    check_problems(back.problems, print);
    require(back.problems.empty(), "the count table reads back");
    require(back.subjects.size() == plate.calls.subjects.size(), "every subject reads back");
    for (std::size_t s = 0; s < back.subjects.size(); ++s) {
        require(back.subjects[s].seen_count == plate.calls.subjects[s].seen, "the same counts");
    }
}

int read_with(std::string_view sheet, std::string_view peaks,
              const mutfreq::peak_read_options &reading, bool print) {
    const mutfreq::peak_input input =
        mutfreq::read_peak_texts({"sheet", sheet}, {{"peaks", peaks}}, reading);
    require(input.files.size() == 2, "provenance");
    check_problems(input.problems, print);
    check_problems(input.warnings, print);
    if (!input.problems.empty()) {
        require(input.sheet.empty() && input.peaks.empty() && input.warnings.empty(),
                "nothing read with a problem");
        return 1;
    }
    std::set<std::string> samples;
    for (const mutfreq::sheet_row &row : input.sheet) {
        samples.insert(row.sample);
        require(std::isfinite(row.ge) && row.ge >= 0, "ge finite, 0 or more");
        require(row.sample.size() <= mutfreq::MAX_NAME_BYTES &&
                    row.subject.size() <= mutfreq::MAX_NAME_BYTES &&
                    row.run.size() <= mutfreq::MAX_NAME_BYTES,
                "names within their limit");
        if (row.progenitors) {
            for (const std::int32_t size : *row.progenitors) {
                require(size >= 1 && size <= mutfreq::MAX_ALLELE_BP, "progenitors in range");
            }
        }
    }
    for (const mutfreq::peak_row &peak : input.peaks) {
        require(samples.contains(peak.sample), "every peak a sample of the sheet");
        require(std::isfinite(peak.size) && peak.size > 0, "sizes finite and positive");
        require(reading.no_heights || peak.height.has_value(), "heights unless allowed");
    }
    mutfreq::peak_options options;
    options.calling.repeat_unit = 4;
    check_calls(input, options, print);
    options.calling.repeat_unit = 0;
    options.calling.bin_width = 1;
    check_calls(input, options, print);
    if (print) {
        std::cerr << input.sheet.size() << " wells, " << input.peaks.size() << " peaks\n";
    }
    return 0;
}

int read_one(std::string_view text, bool print) {
    const std::size_t cut = text.find('\f');
    const std::string_view sheet = cut == std::string_view::npos ? text : text.substr(0, cut);
    const std::string_view peaks = cut == std::string_view::npos ? text : text.substr(cut + 1);
    const int plain = read_with(sheet, peaks, mutfreq::peak_read_options{}, print);
    mutfreq::peak_read_options blue;
    blue.dye = 'B';
    blue.no_heights = true;
    return read_with(sheet, peaks, blue, print) != 0 && plain != 0 ? 1 : 0;
}

} // namespace

#include "persistent_main.hpp"
