// Writes the example report (or, with --hostile, the example with hostile names) to a file, for the
// browser test and for doc/report-example.png.
//
//   report_demo [--hostile] OUTPUT.html

#include <cstdio>
#include <cstring>
#include <fstream>

#include "report/html_report.hpp"
#include "support/report_example.hpp"

int main(int argc, char **argv) {
    const bool hostile = argc == 3 && std::strcmp(argv[1], "--hostile") == 0;
    if (argc != 2 && !hostile) {
        std::fprintf(stderr, "usage: report_demo [--hostile] OUTPUT.html\n");
        return 2;
    }
    using namespace mutfreq;
    const std::string html = hostile ? render_html_report(test::hostile_report_subjects(),
                                                          test::hostile_report_comparisons(),
                                                          test::hostile_report_provenance())
                                     : render_html_report(test::example_report_subjects(),
                                                          test::example_report_comparisons(),
                                                          test::example_report_provenance());
    std::ofstream out(argv[argc - 1], std::ios::binary);
    out << html;
    out.close();
    if (!out) {
        std::fprintf(stderr, "report_demo: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}
