/*
 * Builds the inputs of the HTML report from literals: three subjects, their comparison and the
 * provenance, then a hostile variant of each. A hostile builder starts from its example
 * counterpart and overwrites text with entries of hostile_texts, so a change to the example
 * numbers carries over. Apart from some arcsine figures and their intervals no statistic is
 * computed here. Figures that depend on one another, such as a total rate and its d0, are separate
 * literals and have to be changed together.
 */
#include "support/report_example.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace mutfreq::test {
namespace {

// The last value given to report_gof is derived rather than passed: it is true when df is above 0.
// The rows below use one df less than the number of runs, so 2 for three runs and 1 for two.
report_allele allele(std::string size, bool progenitor, std::vector<int> seen, double rate,
                     std::pair<double, double> ends, double deviance, int df, double p) {
    return {std::move(size),
            progenitor,
            std::move(seen),
            rate,
            interval::of(ends.first, ends.second),
            report_gof{deviance, df, p, df > 0}};
}

// The bootstrap interval on the arcsine scale: estimate +- z SE, z the normal 97.5% point, as the
// classic program forms it.
interval asin_interval(double estimate, double se) {
    // An estimate of 0.016160 with se 0.004846 has a half-width of 0.009498, giving [0.006662,
    // 0.025658]. The ends are passed on unclamped, and an se of 0 gives an interval of no width.
    constexpr double Z_975 = 1.959964;
    return interval::of(estimate - Z_975 * se, estimate + Z_975 * se);
}

} // namespace

// Rates, likelihood intervals, deviances and profile curves: maximum likelihood of the single-hit
// model, computed for these data by golden-section search and bisection outside the program.
// Bootstrap figures of the first and third subject: the classic program, clock reading 0.
std::vector<report_subject> example_report_subjects() {
    std::vector<report_subject> subjects;

    report_subject example;
    example.name = "example";
    // The third number of a run is its ge times the total rate: 0.75 * 1.4073 = 1.0555.
    example.runs = {{0.75, 120, 1.0555}, {0.75, 120, 1.0555}, {0.75, 88, 1.0555}};
    // On 2 df the p value is exp(-deviance / 2): 0.5237 goes with 0.76962 and 10.5117 with about
    // 0.0052. A changed deviance needs a new p.
    example.alleles = {
        allele("88", false, {3, 5, 3}, 0.022741, {0.011808, 0.038949}, 0.5237, 2, 0.76962),
        allele("94", true, {66, 60, 63}, 0.57236, {0.492519, 0.660946}, 10.5117, 2, 0.0052170),
        allele("98", true, {88, 55, 88}, 0.812202, {0.706431, 0.929381}, 93.6254, 2, 4.6721e-21),
    };
    // The total is the sum of the allele rates, 0.022741 + 0.57236 + 0.812202 = 1.4073, and d0 is
    // its reciprocal. Inverting swaps the ends of an interval: 1 / 1.552787 = 0.644003 is the
    // lower end for d0.
    example.figures = {
        {"total rate 1/d0", 1.4073, interval::of(1.272212, 1.552787), interval::of(1.2776, 1.5370)},
        {"d0", 0.7106, interval::of(0.644003, 0.786033), interval::of(0.6506, 0.7827)}};
    example.mutant_fraction = 0.016159;
    example.mf_asin = 0.016160;
    example.mf_asin_se = 0.004846;
    example.mf_asin_bootstrap = asin_interval(0.016160, 0.004846);
    example.mutant_fraction_likelihood = interval::of(0.008398, 0.027637);
    // The 41 points are evenly spaced from 0 to 1.6 times the upper likelihood limit. Point 25,
    // counted from 0, therefore falls on that limit, 0.027637, where the curve reaches 3.8415, the
    // 95% point of chi-square on 1 df.
    example.profile_curve = {
        {0.0, 495.1667},     {0.001105, 38.5489}, {0.002211, 24.7999}, {0.003316, 17.3802},
        {0.004422, 12.5521}, {0.005527, 9.1442},  {0.006633, 6.6348},  {0.007738, 4.7454},
        {0.008844, 3.3101},  {0.009949, 2.2215},  {0.011055, 1.4067},  {0.01216, 0.8133},
        {0.013266, 0.4028},  {0.014371, 0.1461},  {0.015477, 0.0203},  {0.016582, 0.0074},
        {0.017687, 0.0929},  {0.018793, 0.265},   {0.019898, 0.5137},  {0.021004, 0.8308},
        {0.022109, 1.2093},  {0.023215, 1.6433},  {0.02432, 2.1277},   {0.025426, 2.658},
        {0.026531, 3.2304},  {0.027637, 3.8415},  {0.028742, 4.4882},  {0.029848, 5.1679},
        {0.030953, 5.8783},  {0.032059, 6.6172},  {0.033164, 7.3827},  {0.034269, 8.1731},
        {0.035375, 8.987},   {0.03648, 9.8227},   {0.037586, 10.6792}, {0.038691, 11.5552},
        {0.039797, 12.4496}, {0.040902, 13.3616}, {0.042008, 14.29},   {0.043113, 15.2342},
        {0.044219, 16.1934}};
    example.level = 0.95;
    // These texts repeat figures from the table in rounded form, such as 10.5 for 10.5117, and do
    // not follow a change made there.
    example.warnings = {
        "allele 98 was seen in every well of run 3 (88 of 88): that run bounds its rate from "
        "below only",
        "the single-hit model does not fit alleles 94 (deviance 10.5 on 2 df, p = 0.0052) and 98 "
        "(deviance 93.6 on 2 df, p < 0.0001)"};
    subjects.push_back(example);

    report_subject homozygous;
    homozygous.name = "homozygous";
    homozygous.runs = {{0.3, 96, 0.30654}, {0.6, 96, 0.61308}, {1.2, 96, 1.22616}};
    homozygous.alleles = {
        allele("90", false, {1, 2, 5}, 0.02022, {0.00924, 0.037641}, 0.1109, 2, 0.94606),
        allele("100", true, {43, 67, 87}, 0.991557, {0.845771, 1.156868}, 0.0038, 2, 0.99809),
        allele("104", false, {0, 1, 3}, 0.010025, {0.003112, 0.02329}, 1.3858, 2, 0.50012),
    };
    homozygous.figures = {
        {"total rate 1/d0", 1.0218, interval::of(0.874997, 1.187976), interval::of(0.8598, 1.1838)},
        {"d0", 0.9787, interval::of(0.841768, 1.142861), interval::of(0.8448, 1.1630)}};
    // Two mutants share this fraction, so their rates are added before dividing by the total:
    // (0.02022 + 0.010025) / 1.021802 = 0.0296.
    homozygous.mutant_fraction = 0.0296;
    homozygous.mf_asin = std::asin(0.0296);
    homozygous.mf_asin_se = 0.0087;
    // The interval has to start from the same arcsine as mf_asin, about 0.0296, or it would not be
    // centred on the estimate.
    homozygous.mf_asin_bootstrap = asin_interval(std::asin(0.0296), 0.0087);
    homozygous.mutant_fraction_likelihood = interval::of(0.015797, 0.049859);
    homozygous.profile_curve = {
        {0.0, 554.4797},     {0.001994, 42.1959}, {0.003989, 27.2008}, {0.005983, 19.1081},
        {0.007977, 13.8402}, {0.009972, 10.1193}, {0.011966, 7.3762},  {0.013961, 5.3074},
        {0.015955, 3.7317},  {0.017949, 2.5322},  {0.019944, 1.6291},  {0.021938, 0.9655},
        {0.023932, 0.4995},  {0.025927, 0.1991},  {0.027921, 0.0396},  {0.029916, 0.0013},
        {0.03191, 0.0685},   {0.033904, 0.2281},  {0.035899, 0.4695},  {0.037893, 0.7838},
        {0.039887, 1.1632},  {0.041882, 1.6015},  {0.043876, 2.0929},  {0.045871, 2.6328},
        {0.047865, 3.2169},  {0.049859, 3.8415},  {0.051854, 4.5034},  {0.053848, 5.1997},
        {0.055842, 5.9279},  {0.057837, 6.6857},  {0.059831, 7.4711},  {0.061826, 8.2821},
        {0.06382, 9.1172},   {0.065814, 9.9749},  {0.067809, 10.8537}, {0.069803, 11.7525},
        {0.071797, 12.67},   {0.073792, 13.6053}, {0.075786, 14.5573}, {0.077781, 15.5253},
        {0.079775, 16.5083}};
    homozygous.level = 0.95;
    subjects.push_back(homozygous);

    report_subject rare;
    rare.name = "rare mutant";
    rare.runs = {{0.5, 48, 0.599}, {1.0, 48, 1.198}};
    // An allele seen in no well has rate 0 and fits perfectly, with deviance 0 and p 1, yet its
    // upper limit is positive: 3.8415 / (4 * (0.5 * 48 + 1.0 * 48)) = 0.013338.
    rare.alleles = {
        allele("96", true, {22, 33}, 0.594421, {0.446413, 0.774826}, 0.0344, 1, 0.85287),
        allele("102", false, {0, 0}, 0.0, {0.0, 0.013338}, 0.0, 1, 1.0),
        allele("108", true, {20, 35}, 0.603575, {0.452965, 0.787447}, 0.445, 1, 0.50472),
    };
    rare.figures = {
        {"total rate 1/d0", 1.1980, interval::of(0.980499, 1.448318), interval::of(0.9600, 1.4359)},
        {"d0", 0.8347, interval::of(0.690456, 1.019889), interval::of(0.6964, 1.0416)}};
    rare.mutant_fraction = 0;
    rare.mf_asin = 0;
    rare.mf_asin_se = 0;
    rare.mf_asin_bootstrap = interval::of(0, 0);
    rare.mutant_fraction_likelihood = interval::of(0, 0.011115);
    // The estimate lies on the boundary, so this curve starts at its minimum and only rises,
    // whereas the other two first fall from a high value at 0. The lower likelihood limit is 0 for
    // the same reason.
    rare.profile_curve = {
        {0.0, 0.0},         {0.000445, 0.1534}, {0.000889, 0.3068}, {0.001334, 0.4603},
        {0.001778, 0.6138}, {0.002223, 0.7673}, {0.002668, 0.9208}, {0.003112, 1.0743},
        {0.003557, 1.2279}, {0.004001, 1.3814}, {0.004446, 1.535},  {0.004891, 1.6886},
        {0.005335, 1.8423}, {0.00578, 1.9959},  {0.006225, 2.1496}, {0.006669, 2.3033},
        {0.007114, 2.457},  {0.007558, 2.6108}, {0.008003, 2.7645}, {0.008448, 2.9183},
        {0.008892, 3.0721}, {0.009337, 3.2259}, {0.009781, 3.3798}, {0.010226, 3.5337},
        {0.010671, 3.6875}, {0.011115, 3.8415}, {0.01156, 3.9954},  {0.012004, 4.1493},
        {0.012449, 4.3033}, {0.012894, 4.4573}, {0.013338, 4.6113}, {0.013783, 4.7654},
        {0.014227, 4.9195}, {0.014672, 5.0735}, {0.015117, 5.2276}, {0.015561, 5.3818},
        {0.016006, 5.5359}, {0.016451, 5.6901}, {0.016895, 5.8443}, {0.01734, 5.9985},
        {0.017784, 6.1528}};
    rare.level = 0.95;
    rare.warnings = {"no mutant was seen: every bootstrap replicate has none either, so the "
                     "bootstrap interval of the mutant fraction is [0, 0]; use the likelihood "
                     "interval"};
    subjects.push_back(rare);
    return subjects;
}

// Pairs refer to subjects by name, so these strings must match the names set above. The sign of
// the third value follows the order of the pair: -1.52 sets a fraction of 0.0162 against 0.0296.
// The fifth value is half the fourth, rounded.
report_comparisons example_report_comparisons() {
    return {9.84,
            2,
            0.0073,
            {{"example", "homozygous", -1.52, 0.128, 0.064, 0.256},
             {"example", "rare mutant", 2.71, 0.0067, 0.0034, 0.0201},
             {"homozygous", "rare mutant", 3.02, 0.0025, 0.0013, 0.0076}}};
}

// The command line repeats the input file's path, so the two change together.
report_provenance example_report_provenance() {
    return {"1.0",
            0,
            1000,
            0.95,
            {{"examples/several.csv",
              "3b4f8c2d6a1e9f0b7c5d2e8a4f6b1c3d9e7a5f2b8c4d6e1f3a9b7c5d2e8f4a61"}},
            "mutfreq analyse --seed 0 --report report.html examples/several.csv"};
}

// The NUL is appended as a string of length 1, because a conversion from a literal would stop at
// it. The last byte of that text, 0xc3, opens a two-byte UTF-8 sequence that never continues.
// Callers pick texts by position, so reordering them changes which field gets which text.
std::vector<std::string> hostile_texts() {
    return {"<script>alert(1)</script>",
            "\"><img src=x onerror=alert(1)>",
            "' onmouseover='alert(2)",
            "&amp; &lt;b&gt; ]]> <!-- -->",
            std::string("bell\x07 nul") + std::string(1, '\0') + " \xff\xfe bad utf-8 \xc3",
            "<svg onload=alert(3)><style>body{background:url(http://example.invalid/x)}</style>"};
}

std::vector<report_subject> hostile_report_subjects() {
    auto subjects = example_report_subjects();
    const auto texts = hostile_texts();
    // With three subjects the names take texts 0 to 2, the first alleles' sizes 3 to 5 and the
    // added warnings 1 to 3. Each subject must have at least one allele.
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        subjects[i].name = texts[i % texts.size()];
        subjects[i].alleles[0].size_text = texts[(i + 3) % texts.size()];
        subjects[i].warnings.push_back(texts[(i + 1) % texts.size()]);
    }
    // Copied after the loop, so it also carries the hostile size and warning of the first subject.
    // Its joined name brings in the three texts that no other name uses.
    auto extra = subjects[0];
    extra.name = texts[3] + texts[4] + texts[5];
    subjects.push_back(extra);
    return subjects;
}

report_comparisons hostile_report_comparisons() {
    auto comparisons = example_report_comparisons();
    const auto texts = hostile_texts();
    // The three pairs take texts 0, 1, 2 as a and 4, 5, 0 as b. Texts 4 and 5 alone are not the
    // name of any hostile subject.
    for (std::size_t i = 0; i < comparisons.pairs.size(); ++i) {
        comparisons.pairs[i].a = texts[i % texts.size()];
        comparisons.pairs[i].b = texts[(i + 4) % texts.size()];
    }
    return comparisons;
}

report_provenance hostile_report_provenance() {
    auto provenance = example_report_provenance();
    const auto texts = hostile_texts();
    provenance.version = texts[2];
    // A text takes the place of the first file's digest, and the second digest has 8 digits where
    // the example has 64.
    provenance.files = {{texts[0], texts[1]}, {texts[5], "0123abcd"}};
    provenance.command_line = "mutfreq analyse --report '" + texts[0] + "' " + texts[1];
    return provenance;
}

} // namespace mutfreq::test
