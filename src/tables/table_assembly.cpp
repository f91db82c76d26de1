/*
 * Collects the runs, alleles and seen counts that rows give for a subject, then checks each
 * subject as a whole and turns it into a data set. A row first gets its subject from
 * subject_for_row(), then indices from add_run() and allele_index(), which add_count() uses to
 * file the count; finish_reading() comes last and empties the state. All of them share one
 * table_reading, where problems are counted in full but stored only up to a limit. A single
 * problem, stored or merely counted, makes finish_reading() return no data sets at all, while
 * warnings leave them in place.
 */
#include "tables/table_assembly.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "support/limits.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

// Strict order by file, then line, then order of finding. It serves both as the heap's less-than,
// which puts the latest kept problem at the front, and as the final sort's order, so changing it
// changes which problems are kept as well as how they are listed.
bool earlier(const logged_problem &a, const logged_problem &b) {
    return std::tie(a.place.file, a.place.line, a.order) <
           std::tie(b.place.file, b.place.line, b.order);
}

const char *layout_words(table_layout layout) {
    switch (layout) {
    case table_layout::wide:
        return "in a wide table";
    case table_layout::long_table:
        return "in a long table";
    case table_layout::classic:
        return "as a batch record";
    }
    return "";
}

std::string size_list(const std::vector<std::int32_t> &sizes) {
    std::string list;
    for (const std::int32_t size : sizes) {
        list += (list.empty() ? "" : ", ") + std::to_string(size);
    }
    return list;
}

// The progenitor sizes of a long-table subject: its alleles marked yes, in allele order. False
// (after reporting) unless there are one or two.
bool long_table_progenitors(table_reading &reading, const subject_entry &subject,
                            std::array<std::int32_t, 2> &progenitors) {
    std::vector<std::int32_t> marked;
    input_place third{};
    // Stops at the first allele without a flag, because the number of marked alleles is not known
    // then and a complaint about it could be wrong.
    for (const allele_entry &allele : subject.alleles) {
        if (allele.progenitor_flag < 0) {
            return false; // a flag that could not be read, already reported
        }
        if (allele.progenitor_flag == 1) {
            marked.push_back(allele.size);
            // The third mark is the first one too many, so its row is the one the message points
            // to, even if more marks follow.
            if (marked.size() == 3) {
                third = allele.flag_place;
            }
        }
    }
    if (marked.empty()) {
        report(reading, subject.place,
               subject_words(subject) + " has no allele marked as progenitor; 1 or 2 are needed");
        return false;
    }
    if (marked.size() > 2) {
        report(reading, third,
               subject_words(subject) + " has " + std::to_string(marked.size()) +
                   " alleles marked as progenitor (" + size_list(marked) + "); 1 or 2 are allowed");
        return false;
    }
    // With one marked allele front and back are the same element, so a lone 17 gives {17, 17};
    // marks on 17 and 20 give {17, 20}.
    progenitors = {marked.front(), marked.back()};
    return true;
}

// The progenitor sizes of a wide-table subject must be among its alleles (a batch record's are
// checked as it is read).
bool wide_table_progenitors(table_reading &reading, const subject_entry &subject) {
    bool found = true;
    for (int i = 0; i < 2; ++i) {
        const std::int32_t size = subject.progenitors[i];
        // Two equal progenitors are one size, which would otherwise be reported twice when it is
        // absent.
        if (i == 1 && size == subject.progenitors[0]) {
            break;
        }
        if (!subject.allele_by_size.contains(size)) {
            report(reading, subject.progenitors_place,
                   "column 'progenitors': progenitor " + std::to_string(size) + " of " +
                       subject_words(subject) +
                       " is not among its alleles (no row has a count for "
                       "it)");
            found = false;
        }
    }
    return found;
}

void report_missing_count(table_reading &reading, const subject_entry &subject,
                          const run_entry &run, const allele_entry &allele) {
    // The message is placed on the run's first row, as an absent count has no row of its own. That
    // place also tells which file's header to consult, since a subject's rows may come from
    // several files with different allele columns.
    report_lazily(reading, run.place, [&] {
        const std::string size = std::to_string(allele.size);
        if (subject.layout == table_layout::long_table) {
            return subject_words(subject) + " has no row for allele " + size + " in run " +
                   quote_for_message(run.label);
        }
        const bool has_column = reading.wide_allele_columns[run.place.file].contains(allele.size);
        return (has_column ? "column '" + size + "' is empty" : "no column '" + size + "'") +
               ", but other rows of " + subject_words(subject) + " have counts for allele " + size;
    });
}

// Where the first count of a cell given twice came from (the long layout keeps that; no other
// layout can name a cell twice).
input_place first_place(const subject_entry &subject, const repeated_cell &cell) {
    // Both bounds are tested because count_places grows only as far as the counts that were filed;
    // the subject's first row stands in where no place was kept.
    if (cell.run < subject.count_places.size() &&
        cell.allele < subject.count_places[cell.run].size()) {
        return subject.count_places[cell.run][cell.allele];
    }
    return subject.place;
}

// Checks a subject as a whole and makes its data set.
data_set assemble_subject(table_reading &reading, const subject_entry &subject) {
    const std::size_t n_alleles = subject.alleles.size();
    const std::size_t n_runs = subject.runs.size();
    // One flat table with the runs of an allele side by side, the other way round from
    // subject.counts: with 2 runs, allele 1 in run 0 is at 1 * 2 + 0 = 2. It starts as NO_COUNT
    // because a run's list may be shorter than the allele list, and those cells must still show up
    // as missing.
    std::vector<std::int32_t> count(n_alleles * n_runs, NO_COUNT);
    for (std::size_t r = 0; r < n_runs && r < subject.counts.size(); ++r) {
        const std::vector<std::int32_t> &given = subject.counts[r];
        for (std::size_t a = 0; a < given.size(); ++a) {
            count[a * n_runs + r] = given[a];
        }
    }
    for (const repeated_cell &cell : subject.repeated) {
        report_lazily(reading, cell.place, [&] {
            return subject_words(subject) + ", run " +
                   quote_for_message(subject.runs[cell.run].label) + ", allele " +
                   std::to_string(subject.alleles[cell.allele].size) + " was already given in " +
                   line_reference(reading, first_place(subject, cell), cell.place.file);
        });
    }

    // A copy, since the subject is const and a long table's progenitors are worked out only here.
    std::array<std::int32_t, 2> progenitors = subject.progenitors;
    bool progenitors_known = true;
    if (subject.layout == table_layout::long_table) {
        progenitors_known = long_table_progenitors(reading, subject, progenitors);
    } else if (subject.layout == table_layout::wide) {
        // Without progenitors every row's cell was unreadable, and reported.
        progenitors_known = subject.has_progenitors && wide_table_progenitors(reading, subject);
    }

    for (const run_entry &run : subject.runs) {
        // The run's index is its distance from the start of the vector's contiguous storage, so
        // the loop must go by reference; a copy of the run would have an unrelated address.
        const std::size_t r = static_cast<std::size_t>(&run - subject.runs.data());
        for (std::size_t a = 0; a < n_alleles; ++a) {
            if (count[a * n_runs + r] == NO_COUNT) {
                report_missing_count(reading, subject, run, subject.alleles[a]);
            }
        }
    }

    // The alleles the analysis keeps: seen in some well, or a progenitor.
    std::size_t kept = 0;
    for (std::size_t a = 0; a < n_alleles; ++a) {
        const std::int32_t size = subject.alleles[a].size;
        bool seen = false;
        for (std::size_t r = 0; r < n_runs; ++r) {
            seen = seen || count[a * n_runs + r] > 0;
        }
        // Sizes are compared only when the progenitors passed their checks, as otherwise the array
        // may hold its initial zeros or sizes that no allele has.
        const bool progenitor =
            progenitors_known && (size == progenitors[0] || size == progenitors[1]);
        // The condition is the whole of seen || progenitor, so an allele that is both counts once.
        kept += seen || progenitor ? 1 : 0;
    }
    if (kept > static_cast<std::size_t>(MAX_KEPT_ALLELES)) {
        report(reading, subject.place,
               subject_words(subject) + " has " + std::to_string(kept) +
                   " alleles that are seen or progenitors; at most " +
                   std::to_string(MAX_KEPT_ALLELES) + " are allowed");
    }

    data_set data;
    data.subject = subject.name;
    data.progenitor = progenitors;
    for (const allele_entry &allele : subject.alleles) {
        data.allele_size.push_back(allele.size);
    }
    for (const run_entry &run : subject.runs) {
        data.ge.push_back(run.ge);
        data.wells.push_back(run.wells);
    }
    // Every allele goes into the data set, including those never seen; the kept total above serves
    // only the limit.
    data.seen_count.assign(n_alleles, std::vector<std::int32_t>(n_runs, 0));
    for (std::size_t a = 0; a < n_alleles; ++a) {
        for (std::size_t r = 0; r < n_runs; ++r) {
            // Turns NO_COUNT, which is -1, into 0. Such a cell was reported above, so the data set
            // that holds this 0 is dropped by finish_reading().
            data.seen_count[a][r] = std::max(count[a * n_runs + r], 0);
        }
    }
    return data;
}

} // namespace

// The three lists grow together so that one file index fits them all; adding to one alone would
// shift every later file's entries.
std::size_t add_file(table_reading &reading, std::string name) {
    reading.file_names.push_back(std::move(name));
    reading.wide_allele_columns.emplace_back();
    reading.delimiters.push_back(0);
    return reading.file_names.size() - 1;
}

// Counts every warning but stores only the first ones met, so that finish_reading() can tell how
// many were left out.
void warn(table_reading &reading, input_place place, std::string message) {
    ++reading.warnings_found;
    if (reading.warnings.size() < MAX_LISTED_PROBLEMS) {
        reading.warnings.push_back(
            input_problem{reading.file_names[place.file], place.line, std::move(message)});
    }
}

bool would_keep(const table_reading &reading, input_place place) {
    if (reading.problems.size() < MAX_LISTED_PROBLEMS) {
        return true;
    }
    // The candidate takes the order number that report() would give it next, so the two functions
    // agree. On the same file and line as the latest kept problem it has the higher number and is
    // not kept.
    const logged_problem candidate{place, reading.problems_found + 1, std::string()};
    return earlier(candidate, reading.problems.front());
}

void report(table_reading &reading, input_place place, std::string message) {
    ++reading.problems_found;
    logged_problem problem{place, reading.problems_found, std::move(message)};
    auto &kept = reading.problems;
    if (kept.size() < MAX_LISTED_PROBLEMS) {
        kept.push_back(std::move(problem));
        std::push_heap(kept.begin(), kept.end(), earlier);
    } else if (earlier(problem, kept.front())) {
        // pop_heap moves the latest kept problem to the back, where the new one overwrites it;
        // push_heap then restores the heap. The size stays at the limit.
        std::pop_heap(kept.begin(), kept.end(), earlier);
        kept.back() = std::move(problem);
        std::push_heap(kept.begin(), kept.end(), earlier);
    }
}

std::string line_reference(const table_reading &reading, input_place earlier_place,
                           std::size_t current) {
    if (earlier_place.file == current) {
        return "line " + std::to_string(earlier_place.line);
    }
    return escape_controls(reading.file_names[earlier_place.file]) + ":" +
           std::to_string(earlier_place.line);
}

std::string subject_words(const subject_entry &subject) {
    return "subject " + quote_for_message(subject.name);
}

subject_entry *subject_for_row(table_reading &reading, const std::string &name, table_layout layout,
                               input_place place) {
    // The index stored for a new name is the one the subject will get from push_back below, so
    // nothing may add a subject in between.
    const auto [found, made] = reading.subject_by_name.try_emplace(name, reading.subjects.size());
    if (made) {
        subject_entry subject;
        subject.name = name;
        subject.layout = layout;
        subject.place = place;
        // Names are compared byte for byte; one that matches an earlier name but for the case of
        // its ASCII letters is a subject of its own, and said to be.
        std::string folded = name;
        for (char &c : folded) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        // Only the first name with a given folding is stored: after 'Abc', both 'ABC' and 'abc'
        // are compared with 'Abc', and each draws one warning when it first appears.
        const auto [same_letters, first] =
            reading.subject_by_folded_name.try_emplace(std::move(folded), reading.subjects.size());
        if (!first) {
            const subject_entry &earlier = reading.subjects[same_letters->second];
            warn(reading, place,
                 subject_words(subject) + " differs from " + subject_words(earlier) + " (" +
                     line_reference(reading, earlier.place, place.file) +
                     ") only in the case of its letters; they are read as two subjects");
        }
        reading.subjects.push_back(std::move(subject));
        // The pointer stays valid while later subjects are appended to the deque, but not once
        // finish_reading() has removed this one.
        return &reading.subjects.back();
    }
    subject_entry &subject = reading.subjects[found->second];
    // The layout is compared before the abandoned mark, so a row in another layout is reported
    // even for an abandoned subject, while further rows in its own layout are turned away
    // silently.
    if (subject.layout != layout) {
        report(reading, place,
               subject_words(subject) + " was given " + layout_words(subject.layout) + " in " +
                   line_reference(reading, subject.place, place.file) +
                   "; all rows of a subject must be in one layout");
        return nullptr;
    }
    return subject.abandoned ? nullptr : &subject;
}

std::size_t add_run(table_reading &reading, subject_entry &subject, run_entry run) {
    if (subject.runs.size() == static_cast<std::size_t>(MAX_RUNS)) {
        report(reading, run.place,
               subject_words(subject) + " has more than " + std::to_string(MAX_RUNS) + " runs");
        subject.abandoned = true;
        // Callers must test for SIZE_MAX before going on, because add_count() uses the index
        // unchecked.
        return SIZE_MAX;
    }
    subject.runs.push_back(std::move(run));
    return subject.runs.size() - 1;
}

std::size_t allele_index(table_reading &reading, subject_entry &subject, std::int32_t size,
                         input_place place) {
    // The lookup comes before the limit, so a subject already at the limit can still take counts
    // for the alleles it has.
    const auto found = subject.allele_by_size.find(size);
    if (found != subject.allele_by_size.end()) {
        return found->second;
    }
    if (subject.alleles.size() == MAX_ENTERED_ALLELES) {
        report(reading, place,
               subject_words(subject) + " has more than " + std::to_string(MAX_ENTERED_ALLELES) +
                   " alleles");
        subject.abandoned = true;
        return SIZE_MAX;
    }
    // The flag starts as not given, and its place is only a filler until a row gives the flag.
    subject.alleles.push_back(allele_entry{size, place, -1, place});
    subject.allele_by_size.emplace(size, subject.alleles.size() - 1);
    return subject.alleles.size() - 1;
}

void add_count(subject_entry &subject, std::size_t allele, std::size_t run, std::int32_t count,
               input_place place) {
    if (subject.counts.size() <= run) {
        subject.counts.resize(run + 1);
    }
    std::vector<std::int32_t> &counts = subject.counts[run];
    if (counts.size() <= allele) {
        // Alleles passed over are marked as not given: a first count for allele 3 in a run that
        // lists only allele 0 grows the list to 4, with NO_COUNT at 1 and 2.
        counts.resize(allele + 1, NO_COUNT);
    }
    // The first count stands and the second is only noted. A stored 0 is a given count, so it too
    // makes a later one a repeat.
    if (counts[allele] != NO_COUNT) {
        subject.repeated.push_back(repeated_cell{static_cast<std::uint32_t>(allele),
                                                 static_cast<std::uint32_t>(run), place});
        return;
    }
    counts[allele] = count;
    if (subject.layout == table_layout::long_table) {
        // Grown in step with counts, so that first_place() finds the row of the first count at the
        // same run and allele.
        if (subject.count_places.size() <= run) {
            subject.count_places.resize(run + 1);
        }
        std::vector<input_place> &places = subject.count_places[run];
        if (places.size() <= allele) {
            places.resize(allele + 1, input_place{});
        }
        places[allele] = place;
    }
}

table_input finish_reading(table_reading &reading) {
    table_input result;
    // Only the reading of rows needs them.
    reading.wide_rows = {};
    // Each subject's reading state goes as soon as its data set is made, so that the two are not
    // held for every subject at once.
    while (!reading.subjects.empty()) {
        if (!reading.subjects.front().abandoned) {
            result.subjects.push_back(assemble_subject(reading, reading.subjects.front()));
        }
        reading.subjects.pop_front();
    }
    result.warnings = std::move(reading.warnings);
    if (reading.warnings_found > result.warnings.size()) {
        const std::size_t more_warnings = reading.warnings_found - result.warnings.size();
        result.warnings.push_back(input_problem{"", 0,
                                                std::to_string(more_warnings) + " more warning" +
                                                    (more_warnings == 1 ? "" : "s") +
                                                    " not listed"});
    }
    // Tested only after all subjects are assembled, since assembling them can itself report
    // problems.
    if (reading.problems_found == 0) {
        return result;
    }
    result.subjects.clear();
    // The heap only guarantees which problem is at the front, so the list needs a real sort before
    // it is shown.
    std::sort(reading.problems.begin(), reading.problems.end(), earlier);
    for (logged_problem &problem : reading.problems) {
        result.problems.push_back(input_problem{reading.file_names[problem.place.file],
                                                problem.place.line, std::move(problem.message)});
    }
    // Includes the problems that report_lazily() counted without forming a message.
    const std::size_t more = reading.problems_found - reading.problems.size();
    if (more > 0) {
        result.problems.push_back(
            input_problem{"", 0,
                          std::to_string(more) + " more problem" + (more == 1 ? " was" : "s were") +
                              " found; the first " + std::to_string(reading.problems.size()) +
                              " are listed above"});
    }
    return result;
}

std::string format_problem(const input_problem &problem) {
    std::string line = escape_controls(problem.file);
    if (problem.line > 0) {
        line += ':';
        line += std::to_string(problem.line);
    }
    if (!line.empty()) {
        line += ": ";
    }
    return line + problem.message;
}

std::string format_warning(const input_problem &warning) {
    if (warning.file.empty()) {
        return "warning: " + warning.message;
    }
    input_problem shown = warning;
    // The word goes in front of the message, not the line, which gives "a.csv:4: warning: text"
    // and keeps the place first as it is for problems.
    shown.message = "warning: " + warning.message;
    return format_problem(shown);
}

} // namespace mutfreq
