// Report inputs for the report's tests, its benchmark-free demo and the screenshot in doc/: three
// subjects as an analysis would fill them, and variants with hostile names.
#pragma once

#include <vector>

#include "report/report_data.hpp"

namespace mutfreq::test {

// The built-in example data set (3 runs of ge 0.75 with 120, 120, 88 wells; mutant 88 and
// progenitors 94 and 98), a homozygous subject with two mutants over three ge, and a subject whose
// mutant was never seen (2 runs of 48 wells).
std::vector<report_subject> example_report_subjects();

// A comparison of the three example subjects. The numbers are illustrative, chosen to look like a
// likelihood-ratio test of them; they exercise the table only.
report_comparisons example_report_comparisons();

report_provenance example_report_provenance();

// The example subjects with names, sizes, warnings, file names and command line that try to break
// out of the markup: script elements, attribute injection, an entity, control bytes and bytes that
// are not UTF-8.
std::vector<report_subject> hostile_report_subjects();
report_comparisons hostile_report_comparisons();
report_provenance hostile_report_provenance();

// The hostile texts used above.
std::vector<std::string> hostile_texts();

} // namespace mutfreq::test
