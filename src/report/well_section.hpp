// The report's section on wells, for counts called from peak tables: per subject the per-well
// checks (blank wells with the contamination rate and its exact interval; per run the wells with
// both progenitors and with a mutant among more than one other allele, each against the
// independent single-hit expectation with its one-sided p), and per run where the sheet gives
// positions a plate map: one circle per well coloured by what was called, blank wells drawn with a
// heavy ring, so that position and edge effects show at a glance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/trace_section.hpp"

namespace mutfreq {

enum class well_colour {
    nothing,       // no allele called
    progenitors,   // progenitors only
    mutant,        // a mutant (with or without progenitors)
    over_limit,    // more alleles than the documented limit
    blank_clean,   // a blank well without an allele
    blank_product, // a blank well with an allele
};

struct report_plate_well {
    int row;    // 0 = A
    int column; // 0 = 1
    well_colour colour;
    std::string label; // for the tooltip: sample, subject and the alleles called
};

struct report_plate {
    std::string run;
    int rows;    // 8 or 16
    int columns; // 12 or 24
    std::vector<report_plate_well> wells;
};

struct report_excess {
    int wells;
    int observed;
    double expected;
    double p;
};

struct report_check_run {
    std::string run;
    std::optional<report_excess> both_progenitors; // empty: one progenitor size
    report_excess crowded_mutants;
};

struct report_subject_checks {
    std::string subject;
    int blank_wells;
    int blank_with_allele;
    std::optional<double> rate; // with its exact interval, where there are blank wells
    double lower;
    double upper;
    double level;
    std::vector<report_check_run> runs; // the last one "all runs" where there are several
    int allele_limit;
    std::vector<std::string> crowded_samples;
    std::vector<std::string> warnings;
};

struct report_wells {
    std::vector<report_subject_checks> subjects;
    std::vector<report_plate> plates;
    report_traces traces; // from trace files only; empty for peak tables (no section)
};

// Appends the section (with id "wells").
void append_well_section(std::string &out, const report_wells &wells);

// The plate map of one run as an SVG element (for tests and the section).
std::string plate_map_svg(const report_plate &plate, const std::string &id);

} // namespace mutfreq
