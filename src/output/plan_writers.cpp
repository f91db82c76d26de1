/*
 * Turns one finished plan_report into text for a reader, a delimited header and row, or a JSON
 * object; the three public formatters only read the report and return a string, so writing it out
 * is left to the caller. The text form rounds its real numbers to six significant digits, while
 * the other two do not pass through that rounding. Where the search, the classic interval or the
 * power was not computed, the text drops its lines, the delimited row says NA and the JSON says
 * null. A report that holds a search must also hold request.target, and one that holds a power
 * must hold settings.compare_to, because both are dereferenced without a test.
 */
#include "output/plan_writers.hpp"

#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "output/writers.hpp"

namespace mutfreq {

using plan::plan_report;
using plan::proportion;
using plan::quantiles;
using plan::target_kind;

// The header of the delimited form. Names and values are matched by position alone, so a column
// added, moved or removed here needs the same change at the same place in the row built by
// format_plan_delimited. The order does not always follow the grouping: power_null_se and
// wells_found_se stand at the end, apart from power_se and wells_found.
const std::vector<std::string> PLAN_COLUMNS = {"seed",
                                               "simulations",
                                               "level",
                                               "runs",
                                               "ge",
                                               "wells",
                                               "progenitor_rates",
                                               "fraction",
                                               "mutants",
                                               "target",
                                               "target_value",
                                               "wells_found",
                                               "expected_seen",
                                               "p_no_mutant_seen",
                                               "p_saturated_run",
                                               "sim_no_mutant_seen",
                                               "sim_no_mutant_seen_se",
                                               "estimate_median",
                                               "estimate_low",
                                               "estimate_high",
                                               "estimate_missing",
                                               "width_median",
                                               "width_low",
                                               "width_high",
                                               "likelihood_coverage",
                                               "likelihood_coverage_se",
                                               "likelihood_failures",
                                               "classic_replicates",
                                               "classic_coverage",
                                               "classic_coverage_se",
                                               "classic_width_median",
                                               "classic_failures",
                                               "compare_to",
                                               "alpha",
                                               "power",
                                               "power_se",
                                               "search_figure",
                                               "search_figure_se",
                                               "search_below_wells",
                                               "search_below_figure",
                                               "search_below_figure_se",
                                               "power_null_se",
                                               "wells_found_se"};

namespace {

// Rounds to six significant digits and drops trailing zeros: 0.95 stays 0.95, 0.1234567 becomes
// 0.123457, and 1234567 becomes 1.23457e+06. Two different values can therefore print alike, so
// this serves the text form only.
std::string short_number(double value) {
    // The longest result of %.6g for a double, such as -1.23457e-308, takes 13 characters and the
    // terminator, well inside the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Puts the separator between items and not after the last, so an empty vector gives an empty
// string and a single item gives no separator. Items are not quoted or escaped: text_of must not
// produce the separator if the result is to be split again.
template <typename T, typename F>
std::string joined(const std::vector<T> &items, char separator, F text_of) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += text_of(items[i]);
    }
    return text;
}

// A kind other than width is named power, here and in format_plan_text; a further target_kind
// would need its own branch in both.
std::string target_name(const plan::search_target &target) {
    return target.kind == target_kind::width ? "width" : "power";
}

// The index i counts alleles in the order of report.rate, the same index that allele_size and the
// rows of expected_seen use.
std::string allele_label(const plan_report &report, std::size_t i) {
    return plan::is_progenitor(report.request.truth, i) ? "progenitor" : "mutant";
}

// "0.953 (MC SE 0.0047)"
std::string with_error(const proportion &p) {
    return short_number(p.value) + " (MC SE " + short_number(p.standard_error) + ")";
}

// With a count of zero the median, low and high describe no values, so a phrase is printed in
// place of numbers.
std::string spread(const quantiles &q) {
    if (q.count == 0) {
        return "none (no experiment gave one)";
    }
    return "median " + short_number(q.median) + ", 90% range " + short_number(q.low) + " to " +
           short_number(q.high);
}

// Appends one indented label and value, with the values lined up in a column after 2 + 46
// characters. The label "no mutant seen" has 14 characters and is followed by 32 spaces.
void line(std::string &out, const std::string &label, const std::string &value) {
    constexpr std::size_t LABEL_WIDTH = 46;
    out += "  " + label;
    // The sizes are unsigned, so the comparison must come before the subtraction, which would
    // otherwise wrap to a huge count for a long label. A label of 46 characters or more gets a
    // single space, as the power line does, and its value starts further right.
    out.append(label.size() < LABEL_WIDTH ? LABEL_WIDTH - label.size() : 1, ' ');
    out += value + '\n';
}

// Sizes run in steps of one from FIRST_PROGENITOR_SIZE at index 0, so index 3 is that size plus 3.
// Rates and expected counts carry no size of their own and depend on this order.
std::int32_t allele_size(std::size_t i) {
    return plan::FIRST_PROGENITOR_SIZE + static_cast<std::int32_t>(i);
}

} // namespace

// Builds the report from top to bottom: the search if there was one, the design and the assumed
// truth, the exact figures, then the simulated ones. Monte Carlo figures carry their standard
// error in brackets; the exact probabilities have none.
std::string format_plan_text(const plan_report &report) {
    const plan::plan_request &request = report.request;
    const plan::simulation_settings &settings = request.settings;
    const plan::simulation_summary &sim = report.simulated;
    std::string out;
    if (report.search) {
        const plan::search_result &search = *report.search;
        // The kind picks the wording throughout this block, including the direction of the
        // condition: a width has to be at most the target, a power at least.
        const bool width = request.target->kind == target_kind::width;
        out += request.target->same_wells
                   ? "Search: the least wells per run (the same in every run) with "
                   : "Search: the least wells (every run scaled by one factor, the largest run's "
                     "wells shown) with ";
        out += width ? "a median likelihood-interval width of at most "
                     : "a power of the comparison of at least ";
        out += short_number(request.target->value) + "\n";
        // The first row is the header, and each later row must have the same four cells in the
        // same order. Every candidate tried is listed in the order of search.steps, including
        // those that missed the target.
        std::vector<std::vector<std::string>> rows = {
            {request.target->same_wells ? "wells per run" : "wells (largest run)",
             width ? "median width" : "power", "MC SE", "target met"}};
        for (const plan::search_step &step : search.steps) {
            rows.push_back({std::to_string(step.wells), short_number(step.figure),
                            short_number(step.standard_error), step.met ? "yes" : "no"});
        }
        aligned_table(out, rows);
        // search.wells is a single number, read in two ways: the wells of each run when same_wells
        // is set, otherwise those of the largest run, with the others scaled by the same factor.
        // The wells of the separate runs follow in the design block.
        out += "  found: " + std::to_string(search.wells) +
               (request.target->same_wells ? " wells per run" : " wells in the largest run") +
               " (search seed " + std::to_string(settings.seed) + ", " +
               std::to_string(settings.simulations) + " simulations per candidate)\n";
        // The explicit std::string is needed because the conditional yields a plain character
        // pointer, and a literal and a pointer cannot be added.
        out += "  uncertainty: " + std::string(width ? "median width " : "power ") +
               short_number(search.figure) + " (MC SE " + short_number(search.figure_se) + ") at " +
               std::to_string(search.wells);
        // The step below shows how sharply the figure changes next to the answer; without such a
        // step the sentence goes straight on to the uncertainty of the answer.
        if (search.below) {
            out += ", " + short_number(search.below->figure) + " (MC SE " +
                   short_number(search.below->standard_error) + ") one step below, at " +
                   std::to_string(search.below->wells);
        }
        if (search.wells_se) {
            // One decimal is kept below 10 and none from there on: 3.27 prints as 3.3 and 12.4 as
            // 12. The factor 3 in the sentence comes from the difference of two independent
            // answers, whose standard error is the square root of 2 times that of one: 1.96 times
            // 1.41 is about 2.8, rounded up.
            char text[256];
            std::snprintf(text, sizeof text,
                          "; the answer's MC SE about %.*f wells (the figure's SE over its slope): "
                          "two seeds' answers differ by more than 3 times that about once in "
                          "twenty\n\n",
                          *search.wells_se < 10 ? 1 : 0, *search.wells_se);
            out += text;
        } else {
            // With no standard error in wells, the uncertainty can only be told through the
            // figures and their distance from the target. Both branches end the sentence and leave
            // the blank line before the design.
            out += "; another seed may move the answer by as many steps as the target lies "
                   "within about two SEs of these figures\n\n";
        }
    }
    out += "Design: " + std::to_string(report.design.ge.size()) +
           (report.design.ge.size() == 1 ? " run\n" : " runs\n");
    // Taken from report.design and not from the request. ge and wells are parallel vectors, one
    // entry per run; runs are numbered from 1 for the reader.
    for (std::size_t k = 0; k < report.design.ge.size(); ++k) {
        out += "  run " + std::to_string(k + 1) + ": ge " + short_number(report.design.ge[k]) +
               ", " + std::to_string(report.design.wells[k]) + " wells\n";
    }
    // One progenitor rate means a homozygous truth; any other number is described as heterozygous.
    out += "Truth: mutant fraction " + short_number(request.truth.fraction) + " shared by " +
           std::to_string(request.truth.mutants) +
           (request.truth.mutants == 1 ? " mutant" : " mutants") + "; " +
           (request.truth.progenitor_rate.size() == 1 ? "homozygous" : "heterozygous") +
           " (rates in copies per doubled ge)\n\n";

    out += "Exact (single-hit model)\n";
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"allele", "kind", "rate"};
    // The table gains one column per run, so its width is 3 plus the number of runs: two runs give
    // five columns.
    for (std::size_t k = 0; k < report.design.ge.size(); ++k) {
        header.push_back("seen run " + std::to_string(k + 1));
    }
    rows.push_back(header);
    for (std::size_t i = 0; i < report.rate.size(); ++i) {
        std::vector<std::string> row = {std::to_string(allele_size(i)), allele_label(report, i),
                                        short_number(report.rate[i])};
        // The inner vector of expected_seen is per run and the outer one per allele. It must hold
        // as many values as the design has runs, or the cells would not match the header.
        for (const double e : report.exact.expected_seen[i]) {
            row.push_back(short_number(e));
        }
        rows.push_back(row);
    }
    aligned_table(out, rows);
    out += "  (seen: expected number of wells in which the allele is seen)\n";
    line(out, "P(no mutant seen in any well)", short_number(report.exact.no_mutant_seen));
    line(out, "P(an allele seen in every well of a run)", short_number(report.exact.saturated_run));
    out += "\n";

    out += "Simulated: " + std::to_string(sim.simulations) + " experiments, seed " +
           std::to_string(settings.seed) + ", level " + short_number(settings.level) + "\n";
    line(out, "no mutant seen", with_error(sim.no_mutant_seen));
    line(out, "an allele seen in every well of a run", with_error(sim.saturated_run));
    line(out, "mutant fraction estimate", spread(sim.estimate));
    // This count and the two failure counts below are printed only when above zero, to keep an
    // ordinary report short. The delimited row and the JSON give the estimate and likelihood
    // counts even when they are zero.
    if (sim.estimate_missing > 0) {
        line(out, "  no estimate (saturated alleles)", std::to_string(sim.estimate_missing));
    }
    line(out, "likelihood interval width", spread(sim.width));
    line(out, "likelihood interval coverage", with_error(sim.likelihood_coverage));
    if (sim.likelihood_failures > 0) {
        line(out, "  analyses refused", std::to_string(sim.likelihood_failures));
    }
    // The presence of classic_coverage stands for the whole classic analysis: its width and
    // failure count are read only inside this branch, and the two other formatters apply the same
    // test.
    if (sim.classic_coverage) {
        line(out,
             "classic interval coverage (" + std::to_string(settings.classic_replicates) +
                 " replicates)",
             with_error(*sim.classic_coverage));
        line(out, "classic interval width", spread(sim.classic_width));
        // As the label says, these experiments are already counted as not covering, so they lower
        // the coverage printed above and must not be subtracted from it again.
        if (sim.classic_failures > 0) {
            line(out, "  no classic interval (counted as not covering)",
                 std::to_string(sim.classic_failures));
        }
    }
    // The line is written out in place of with_error because the bracket also gives the part of
    // the standard error that comes from the null draws. That part is already within the total and
    // is not to be added to it.
    if (sim.power) {
        line(out,
             "power against fraction " + short_number(*settings.compare_to) + " at alpha " +
                 short_number(settings.alpha) + " (calibrated test)",
             short_number(sim.power->value) + " (MC SE " + short_number(sim.power->standard_error) +
                 ", of it " + short_number(sim.power_null_se) + " from the " +
                 std::to_string(plan::NULL_SIMULATIONS) + " null draws)");
    }
    return out;
}

// Gives two lines, the column names and one row of values, both ending in a newline. Lists inside
// a field use ';' and '/', and nothing is quoted, so the separator must be neither of these; a
// comma or a tab works. The simulated saturated-run proportion, the comparison failures and the
// separate search steps are not in this form.
std::string format_plan_delimited(const plan_report &report, char separator) {
    const plan::plan_request &request = report.request;
    const plan::simulation_settings &settings = request.settings;
    const plan::simulation_summary &sim = report.simulated;
    const auto number = [](double x) { return shortest_decimal(x); };
    // A quantile of no values does not exist.
    const auto quantile = [](const quantiles &q, double value) {
        return q.count > 0 ? shortest_decimal(value) : "NA";
    };
    // Flattens the table in two levels: '/' between the runs of one allele, then ';' between
    // alleles. Two alleles over two runs with 1.5 and 3, then 0.2 and 0.4, give 1.5/3;0.2/0.4.
    std::vector<std::string> expected;
    for (const std::vector<double> &row : report.exact.expected_seen) {
        expected.push_back(joined(row, '/', number));
    }
    // These flags guard the optional values below. A conditional evaluates only the branch it
    // takes, so an absent value is never dereferenced while the row is built.
    const bool classic = sim.classic_coverage.has_value();
    const bool power = sim.power.has_value();
    // One value for each name in PLAN_COLUMNS, in the same order. A figure that was not computed
    // still needs its NA, since a skipped element would shift all later values under the wrong
    // names.
    const std::vector<std::string> row = {
        std::to_string(settings.seed),
        std::to_string(settings.simulations),
        shortest_decimal(settings.level),
        std::to_string(report.design.ge.size()),
        joined(report.design.ge, ';', number),
        joined(report.design.wells, ';', [](std::int32_t w) { return std::to_string(w); }),
        joined(request.truth.progenitor_rate, ';', number),
        shortest_decimal(request.truth.fraction),
        std::to_string(request.truth.mutants),
        request.target ? target_name(*request.target) : "NA",
        request.target ? shortest_decimal(request.target->value) : "NA",
        report.search ? std::to_string(report.search->wells) : "NA",
        joined(expected, ';', [](const std::string &s) { return s; }),
        shortest_decimal(report.exact.no_mutant_seen),
        shortest_decimal(report.exact.saturated_run),
        shortest_decimal(sim.no_mutant_seen.value),
        shortest_decimal(sim.no_mutant_seen.standard_error),
        quantile(sim.estimate, sim.estimate.median),
        quantile(sim.estimate, sim.estimate.low),
        quantile(sim.estimate, sim.estimate.high),
        std::to_string(sim.estimate_missing),
        quantile(sim.width, sim.width.median),
        quantile(sim.width, sim.width.low),
        quantile(sim.width, sim.width.high),
        shortest_decimal(sim.likelihood_coverage.value),
        shortest_decimal(sim.likelihood_coverage.standard_error),
        std::to_string(sim.likelihood_failures),
        classic ? std::to_string(settings.classic_replicates) : "NA",
        classic ? shortest_decimal(sim.classic_coverage->value) : "NA",
        classic ? shortest_decimal(sim.classic_coverage->standard_error) : "NA",
        classic ? quantile(sim.classic_width, sim.classic_width.median) : "NA",
        classic ? std::to_string(sim.classic_failures) : "NA",
        shortest_decimal(settings.compare_to),
        power ? shortest_decimal(settings.alpha) : "NA",
        power ? shortest_decimal(sim.power->value) : "NA",
        power ? shortest_decimal(sim.power->standard_error) : "NA",
        report.search ? shortest_decimal(report.search->figure) : "NA",
        report.search ? shortest_decimal(report.search->figure_se) : "NA",
        report.search && report.search->below ? std::to_string(report.search->below->wells) : "NA",
        report.search && report.search->below ? shortest_decimal(report.search->below->figure)
                                              : "NA",
        report.search && report.search->below
            ? shortest_decimal(report.search->below->standard_error)
            : "NA",
        power ? shortest_decimal(sim.power_null_se) : "NA",
        report.search && report.search->wells_se ? shortest_decimal(*report.search->wells_se)
                                                 : "NA"};
    // Returns its argument unchanged, since joined always asks for a function and these items are
    // already text.
    const auto same = [](const std::string &s) { return s; };
    return joined(PLAN_COLUMNS, separator, same) + "\n" + joined(row, separator, same) + "\n";
}

// Builds the fullest of the three forms, with the seen probabilities, every search step and the
// comparison failures. The ordered JSON type keeps keys in the order they are assigned, so moving
// an assignment changes the output.
std::string format_plan_json(const plan_report &report) {
    using json = nlohmann::ordered_json;
    const plan::plan_request &request = report.request;
    const plan::simulation_settings &settings = request.settings;
    const plan::simulation_summary &sim = report.simulated;
    // Gives a proportion the same two keys wherever it appears, which lets a reader of the JSON
    // treat them alike; the power object starts from this one and adds its own keys.
    const auto figure = [](const proportion &p) {
        json object = json::object();
        object["value"] = p.value;
        object["mc_se"] = p.standard_error;
        return object;
    };
    // A quantile of no values does not exist: null.
    const auto spread_of = [](const quantiles &q) {
        json object = json::object();
        // Both branches are wrapped in json because a conditional needs one common type, which a
        // double and nullptr do not have.
        object["median"] = q.count > 0 ? json(q.median) : json(nullptr);
        object["low"] = q.count > 0 ? json(q.low) : json(nullptr);
        object["high"] = q.count > 0 ? json(q.high) : json(nullptr);
        return object;
    };

    json out = json::object();
    out["seed"] = settings.seed;
    out["simulations"] = settings.simulations;
    out["level"] = settings.level;
    json runs = json::array();
    // Pairs the parallel ge and wells vectors into one object per run, so a reader need not match
    // them by index.
    for (std::size_t k = 0; k < report.design.ge.size(); ++k) {
        json run = json::object();
        run["ge"] = report.design.ge[k];
        run["wells"] = report.design.wells[k];
        runs.push_back(run);
    }
    out["runs"] = runs;
    json truth = json::object();
    // A vector becomes a JSON array, so a homozygous truth is still written as an array, with one
    // element.
    truth["progenitor_rates"] = request.truth.progenitor_rate;
    truth["fraction"] = request.truth.fraction;
    truth["mutants"] = request.truth.mutants;
    out["truth"] = truth;

    json exact_part = json::object();
    json alleles = json::array();
    // The arrays seen_probability and expected_seen are indexed like rate and must be at least as
    // long, since only the length of rate bounds the loop.
    for (std::size_t i = 0; i < report.rate.size(); ++i) {
        json allele = json::object();
        allele["size"] = allele_size(i);
        allele["progenitor"] = plan::is_progenitor(request.truth, i);
        allele["rate"] = report.rate[i];
        allele["seen_probability"] = report.exact.seen_probability[i];
        allele["expected_seen"] = report.exact.expected_seen[i];
        alleles.push_back(allele);
    }
    exact_part["alleles"] = alleles;
    exact_part["no_mutant_seen"] = report.exact.no_mutant_seen;
    exact_part["saturated_run"] = report.exact.saturated_run;
    out["exact"] = exact_part;

    json simulated = json::object();
    simulated["no_mutant_seen"] = figure(sim.no_mutant_seen);
    simulated["saturated_run"] = figure(sim.saturated_run);
    // The missing count is added to the quantile object, because the quantiles alone do not tell
    // how many experiments gave no estimate.
    json estimate = spread_of(sim.estimate);
    estimate["missing"] = sim.estimate_missing;
    simulated["estimate"] = estimate;
    json likelihood = json::object();
    likelihood["width"] = spread_of(sim.width);
    likelihood["coverage"] = figure(sim.likelihood_coverage);
    likelihood["failures"] = sim.likelihood_failures;
    simulated["likelihood_interval"] = likelihood;
    if (sim.classic_coverage) {
        json classic = json::object();
        classic["replicates"] = settings.classic_replicates;
        classic["width"] = spread_of(sim.classic_width);
        classic["coverage"] = figure(*sim.classic_coverage);
        classic["failures"] = sim.classic_failures;
        simulated["classic_interval"] = classic;
    } else {
        // The key is kept with null, so a reader can tell an analysis that was not run from one
        // with zero failures, and need not test whether the key exists.
        simulated["classic_interval"] = nullptr;
    }
    if (sim.power) {
        // compare_to and alpha go inside the power object, so they are absent when no power was
        // computed. The delimited row differs here: it passes compare_to on its own, whether or
        // not there is a power.
        json power = figure(*sim.power);
        power["compare_to"] = *settings.compare_to;
        power["alpha"] = settings.alpha;
        power["failures"] = sim.comparison_failures;
        power["null_draws_mc_se"] = sim.power_null_se;
        simulated["power"] = power;
    } else {
        simulated["power"] = nullptr;
    }
    out["simulated"] = simulated;

    if (report.search) {
        // The target comes from the request and the answer from the search result, so both must
        // belong to the same run. As in the text form, wells means the largest run's wells unless
        // same_wells is true.
        json search = json::object();
        search["target"] = target_name(*request.target);
        search["value"] = request.target->value;
        search["wells"] = report.search->wells;
        search["figure"] = report.search->figure;
        json steps = json::array();
        // Keeps the order of the steps as the search recorded them, which need not be ascending in
        // wells; a reader should not take the last step for the answer but use the wells key
        // above.
        for (const plan::search_step &step : report.search->steps) {
            json entry = json::object();
            entry["wells"] = step.wells;
            entry["figure"] = step.figure;
            entry["met"] = step.met;
            entry["standard_error"] = step.standard_error;
            steps.push_back(entry);
        }
        search["steps"] = steps;
        search["figure_se"] = report.search->figure_se;
        search["wells_se"] =
            report.search->wells_se ? json(*report.search->wells_se) : json(nullptr);
        search["same_wells"] = request.target->same_wells;
        if (report.search->below) {
            // A braced list whose elements are all pairs starting with a string is read by the
            // library as an object, not as an array of arrays. An element of another shape would
            // turn the whole value into an array.
            search["below"] = {{"wells", report.search->below->wells},
                               {"figure", report.search->below->figure},
                               {"standard_error", report.search->below->standard_error}};
        } else {
            search["below"] = nullptr;
        }
        out["search"] = search;
    } else {
        out["search"] = nullptr;
    }
    // Without an indent argument dump writes everything on one line, so the result is a single
    // newline-terminated record. The library writes a NaN or an infinity as null, since JSON has
    // no such numbers.
    return out.dump() + "\n";
}

} // namespace mutfreq
