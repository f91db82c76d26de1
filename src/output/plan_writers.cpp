/*
 * Renders a finished plan report as reader's text, as a one-row table for TSV and CSV, or as a
 * JSON object; the figures are taken from the report as they are. The table is driven by one list
 * that pairs a column name with a function on plan_row, so header and cells come from the same
 * entries in the same order. Text and JSON walk the report directly instead, text with the search
 * first and JSON with it last. The optional parts of the report (search, classic interval, power)
 * decide what is left out of the text, NA in the table or null in JSON.
 */
#include "output/plan_writers.hpp"

#include <cstdio>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "output/delimited_table.hpp"
#include "output/writers.hpp"

namespace mutfreq {

using plan::plan_report;
using plan::proportion;
using plan::quantiles;
using plan::target_kind;

// %.6g drops trailing zeros and turns to an exponent for large and small values: 0.05 stays 0.05,
// 1234567 becomes 1.23457e+06. The longest result, a negative number with a three-digit exponent
// such as -1.23457e-308, takes 13 characters, so the 32 bytes hold it with its terminator.
std::string plan_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Value and error both go through plan_number, so they are rounded alike. The power line of
// format_plan_text builds its own bracket, because that one also names the share of the null
// draws.
std::string with_mc_error(const plan::proportion &p) {
    return plan_number(p.value) + " (MC SE " + plan_number(p.standard_error) + ")";
}

// A count of 0 means there was nothing to take quantiles of, so the median and the ends are not
// read and the caller's words stand in for the whole text.
std::string spread_text(const plan::quantiles &q, const char *when_none) {
    if (q.count == 0) {
        return when_none;
    }
    return "median " + plan_number(q.median) + ", 90% range " + plan_number(q.low) + " to " +
           plan_number(q.high);
}

// The label is padded to 46 characters after a two-space indent, so values start after 48: "no
// mutant seen" has 14 characters and gets 32 spaces. A label of 46 or more gets a single space,
// which keeps it apart from its value at the cost of the column. The test before the subtraction
// matters, since size_t would wrap round for a longer label.
void plan_line(std::string &out, const std::string &label, const std::string &value) {
    constexpr std::size_t LABEL_WIDTH = 46;
    out += "  " + label;
    out.append(label.size() < LABEL_WIDTH ? LABEL_WIDTH - label.size() : 1, ' ');
    out += value + '\n';
}

namespace {

// The word for the target in the table and in JSON, where scripts read it; a new target kind would
// come out as "power" until it is given a branch here.
std::string target_name(const plan::search_target &target) {
    return target.kind == target_kind::width ? "width" : "power";
}

// The index is the allele's position in report.rate, the same one that allele_size and the exact
// figures use.
std::string allele_label(const plan_report &report, std::size_t i) {
    return plan::is_progenitor(report.request.truth, i) ? "progenitor" : "mutant";
}

std::string spread(const quantiles &q) {
    return spread_text(q, "none (no experiment gave one)");
}

// Alleles are numbered from 0 and their sizes rise by one per index, so index 0 has
// FIRST_PROGENITOR_SIZE and index 3 that size plus 3.
std::int32_t allele_size(std::size_t i) {
    return plan::FIRST_PROGENITOR_SIZE + static_cast<std::int32_t>(i);
}

// The figures a row of the plan's table is made from.
struct plan_row {
    // The references point into the report passed to plan_table, so a row must not outlive it. The
    // members are filled by position there, and their order has to match.
    const plan_report &report;
    const plan::plan_request &request;
    const plan::simulation_settings &settings;
    const plan::simulation_summary &sim;
    bool classic; // the classic interval was simulated
    bool power;   // the comparison was simulated
};

// A plain function with one signature, which can be handed to joined as its text_of.
std::string number(double x) {
    return shortest_decimal(x);
}

// A quantile of no values does not exist.
result_cell quantile(const quantiles &q, double value) {
    return q.count > 0 ? result_cell::of(value) : result_cell::na();
}

// The expected wells seen of each allele, '/' between runs and ';' between alleles.
std::string expected_seen_text(const plan_report &report) {
    // Each inner row is one allele with its runs. Two alleles over two runs, {1.5, 2.5} and {0.5,
    // 0.25}, give "1.5/2.5;0.5/0.25".
    std::vector<std::string> expected;
    for (const std::vector<double> &row : report.exact.expected_seen) {
        expected.push_back(joined(row, '/', number));
    }
    // The rows are already text by now, so the function handed to joined returns its item
    // unchanged.
    return joined(expected, ';', [](const std::string &s) { return s; });
}

// The columns of the plan's delimited table: each a name and the cell it gives; the header and
// the row are made from this one list.

const column<plan_row> PLAN_TABLE[] = {
    {"seed",
     [](const plan_row &r) -> result_cell { return result_cell::of_integer(r.settings.seed); }},
    {"simulations",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_integer(r.settings.simulations);
     }},
    {"level", [](const plan_row &r) -> result_cell { return result_cell::of(r.settings.level); }},
    {"runs",
     [](const plan_row &r) -> result_cell {
         // The number of runs is the length of design.ge; design.wells runs parallel to it, one
         // entry per run.
         return result_cell::of_integer(r.report.design.ge.size());
     }},
    {"ge",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_text(joined(r.report.design.ge, ';', number));
     }},
    {"wells",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_text(
             joined(r.report.design.wells, ';', [](std::int32_t w) { return std::to_string(w); }));
     }},
    {"progenitor_rates",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_text(joined(r.request.truth.progenitor_rate, ';', number));
     }},
    {"fraction",
     [](const plan_row &r) -> result_cell { return result_cell::of(r.request.truth.fraction); }},
    {"mutants",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_integer(r.request.truth.mutants);
     }},
    {"target",
     [](const plan_row &r) -> result_cell {
         // The target is optional: a plan for a given design has none, and this column and the
         // next are NA together.
         return r.request.target ? result_cell::of_text(target_name(*r.request.target))
                                 : result_cell::na();
     }},
    {"target_value",
     [](const plan_row &r) -> result_cell {
         return r.request.target ? result_cell::of(r.request.target->value) : result_cell::na();
     }},
    {"wells_found",
     [](const plan_row &r) -> result_cell {
         // Filled where a search was made, so it is NA for a plan that only evaluates a design,
         // whose wells are in the wells column.
         return r.report.search ? result_cell::of_integer(r.report.search->wells)
                                : result_cell::na();
     }},
    {"expected_seen",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_text(expected_seen_text(r.report));
     }},
    {"p_no_mutant_seen",
     [](const plan_row &r) -> result_cell {
         // The exact probability; sim_no_mutant_seen further down is the simulated counterpart of
         // the same event, and its standard error tells how closely the two should agree.
         return result_cell::of(r.report.exact.no_mutant_seen);
     }},
    {"p_saturated_run",
     [](const plan_row &r) -> result_cell {
         return result_cell::of(r.report.exact.saturated_run);
     }},
    {"sim_no_mutant_seen",
     [](const plan_row &r) -> result_cell { return result_cell::of(r.sim.no_mutant_seen.value); }},
    {"sim_no_mutant_seen_se",
     [](const plan_row &r) -> result_cell {
         return result_cell::of(r.sim.no_mutant_seen.standard_error);
     }},
    {"estimate_median",
     [](const plan_row &r) -> result_cell {
         // The whole quantiles object goes along with the chosen member, because quantile needs
         // its count to tell a real 0 from no values at all.
         return quantile(r.sim.estimate, r.sim.estimate.median);
     }},
    {"estimate_low",
     [](const plan_row &r) -> result_cell { return quantile(r.sim.estimate, r.sim.estimate.low); }},
    {"estimate_high",
     [](const plan_row &r) -> result_cell {
         return quantile(r.sim.estimate, r.sim.estimate.high);
     }},
    {"estimate_missing",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_integer(r.sim.estimate_missing);
     }},
    {"width_median",
     [](const plan_row &r) -> result_cell { return quantile(r.sim.width, r.sim.width.median); }},
    {"width_low",
     [](const plan_row &r) -> result_cell { return quantile(r.sim.width, r.sim.width.low); }},
    {"width_high",
     [](const plan_row &r) -> result_cell { return quantile(r.sim.width, r.sim.width.high); }},
    {"likelihood_coverage",
     [](const plan_row &r) -> result_cell {
         return result_cell::of(r.sim.likelihood_coverage.value);
     }},
    {"likelihood_coverage_se",
     [](const plan_row &r) -> result_cell {
         return result_cell::of(r.sim.likelihood_coverage.standard_error);
     }},
    {"likelihood_failures",
     [](const plan_row &r) -> result_cell {
         return result_cell::of_integer(r.sim.likelihood_failures);
     }},
    {"classic_replicates",
     [](const plan_row &r) -> result_cell {
         // The replicate setting has a value whether or not the classic interval was simulated, so
         // the flag and not the setting decides between number and NA.
         return r.classic ? result_cell::of_integer(r.settings.classic_replicates)
                          : result_cell::na();
     }},
    {"classic_coverage",
     [](const plan_row &r) -> result_cell {
         // classic_coverage is an optional; r.classic was set from its has_value, which makes the
         // dereference valid here and in the next column.
         return r.classic ? result_cell::of(r.sim.classic_coverage->value) : result_cell::na();
     }},
    {"classic_coverage_se",
     [](const plan_row &r) -> result_cell {
         return r.classic ? result_cell::of(r.sim.classic_coverage->standard_error)
                          : result_cell::na();
     }},
    {"classic_width_median",
     [](const plan_row &r) -> result_cell {
         // NA has two sources here: the classic interval was not simulated, or it was and no
         // experiment gave a width, which quantile catches.
         return r.classic ? quantile(r.sim.classic_width, r.sim.classic_width.median)
                          : result_cell::na();
     }},
    {"classic_failures",
     [](const plan_row &r) -> result_cell {
         return r.classic ? result_cell::of_integer(r.sim.classic_failures) : result_cell::na();
     }},
    {"compare_to",
     [](const plan_row &r) -> result_cell { return result_cell::of(r.settings.compare_to); }},
    {"alpha",
     [](const plan_row &r) -> result_cell {
         // Like the replicates, alpha has a setting even without a comparison and is shown only
         // where it was used.
         return r.power ? result_cell::of(r.settings.alpha) : result_cell::na();
     }},
    {"power",
     [](const plan_row &r) -> result_cell {
         // r.power mirrors sim.power.has_value(), so the optional is dereferenced only when
         // filled.
         return r.power ? result_cell::of(r.sim.power->value) : result_cell::na();
     }},
    {"power_se",
     [](const plan_row &r) -> result_cell {
         return r.power ? result_cell::of(r.sim.power->standard_error) : result_cell::na();
     }},
    {"search_figure",
     [](const plan_row &r) -> result_cell {
         return r.report.search ? result_cell::of(r.report.search->figure) : result_cell::na();
     }},
    {"search_figure_se",
     [](const plan_row &r) -> result_cell {
         return r.report.search ? result_cell::of(r.report.search->figure_se) : result_cell::na();
     }},
    {"search_below_wells",
     [](const plan_row &r) -> result_cell {
         // The step below is optional within an optional search. The order of the two tests
         // matters: below may be read only once the search is known to exist.
         return r.report.search && r.report.search->below
                    ? result_cell::of_integer(r.report.search->below->wells)
                    : result_cell::na();
     }},
    {"search_below_figure",
     [](const plan_row &r) -> result_cell {
         return r.report.search && r.report.search->below
                    ? result_cell::of(r.report.search->below->figure)
                    : result_cell::na();
     }},
    {"search_below_figure_se",
     [](const plan_row &r) -> result_cell {
         return r.report.search && r.report.search->below
                    ? result_cell::of(r.report.search->below->standard_error)
                    : result_cell::na();
     }},
    {"power_null_se",
     [](const plan_row &r) -> result_cell {
         // power_null_se is a plain number and not an optional, so without the flag a plan with no
         // comparison would show a figure that was never computed.
         return r.power ? result_cell::of(r.sim.power_null_se) : result_cell::na();
     }},
    {"wells_found_se",
     [](const plan_row &r) -> result_cell {
         // A search can end without a standard error for its wells; the cell is then NA although
         // wells_found has a number.
         return r.report.search && r.report.search->wells_se
                    ? result_cell::of(*r.report.search->wells_se)
                    : result_cell::na();
     }},
};

} // namespace

// Built once at program start from PLAN_TABLE, which has to stay defined above it: within one
// source file such objects are initialised in order of definition. Start-up code of another source
// file cannot count on the names being there yet.
const std::vector<std::string> PLAN_COLUMNS = [] {
    std::vector<std::string> names;
    add_column_names(names, std::span<const column<plan_row>>(PLAN_TABLE));
    return names;
}();

// Gathers the parts of the report that the column functions read, then lets add_cells run them
// over the single row. TSV and CSV go through here, so a new column needs only an entry in
// PLAN_TABLE.
result_table plan_table(const plan_report &report) {
    const plan_row row{report,
                       report.request,
                       report.request.settings,
                       report.simulated,
                       report.simulated.classic_coverage.has_value(),
                       report.simulated.power.has_value()};
    // The inner braces make one empty row, which rows.front() below needs to exist before the
    // cells are added.
    result_table table{"plan", PLAN_COLUMNS, {{}}};
    add_cells(table.rows.front(), row, std::span<const column<plan_row>>(PLAN_TABLE));
    return table;
}

// Builds the text section by section: the search if one was made, design and truth, the exact
// figures, then the simulated ones. Lines about missing estimates or failures appear only when
// their count is above 0, so their absence means none occurred.
std::string format_plan_text(const plan_report &report) {
    const plan::plan_request &request = report.request;
    const plan::simulation_settings &settings = request.settings;
    const plan::simulation_summary &sim = report.simulated;
    std::string out;
    if (report.search) {
        const plan::search_result &search = *report.search;
        // A search is expected to come with its target, so request.target is dereferenced without
        // a test throughout this block. The flag picks the wording: a width has to come down to
        // the target, a power has to reach it.
        const bool width = request.target->kind == target_kind::width;
        out += request.target->same_wells
                   ? "Search: the least wells per run (the same in every run) with "
                   : "Search: the least wells (every run scaled by one factor, the largest run's "
                     "wells shown) with ";
        out += width ? "a median likelihood-interval width of at most "
                     : "a power of the comparison of at least ";
        out += plan_number(request.target->value) + "\n";
        // The first row is the header of the aligned table. With same_wells off the runs differ in
        // size, and the wells shown are those of the largest run.
        std::vector<std::vector<std::string>> rows = {
            {request.target->same_wells ? "wells per run" : "wells (largest run)",
             width ? "median width" : "power", "MC SE", "target met"}};
        // One row per candidate, in the order the steps are stored.
        for (const plan::search_step &step : search.steps) {
            rows.push_back({std::to_string(step.wells), plan_number(step.figure),
                            plan_number(step.standard_error), step.met ? "yes" : "no"});
        }
        aligned_table(out, rows);
        out += "  found: " + std::to_string(search.wells) +
               (request.target->same_wells ? " wells per run" : " wells in the largest run") +
               " (search seed " + std::to_string(settings.seed) + ", " +
               std::to_string(settings.simulations) + " simulations per candidate)\n";
        // Left without a line end, since the step below and the note on the answer's own error
        // continue the same sentence.
        out += "  uncertainty: " + std::string(width ? "median width " : "power ") +
               plan_number(search.figure) + " (MC SE " + plan_number(search.figure_se) + ") at " +
               std::to_string(search.wells);
        if (search.below) {
            out += ", " + plan_number(search.below->figure) + " (MC SE " +
                   plan_number(search.below->standard_error) + ") one step below, at " +
                   std::to_string(search.below->wells);
        }
        // Both branches close the sentence with a blank line, which separates the search from the
        // design.
        if (search.wells_se) {
            // One decimal is shown below 10 wells and none from there on: 4.27 reads 4.3 and 12.6
            // reads 13. The "3 times" follows from the difference of two independent answers
            // having 1.41 times the error of one; 1.96 of those come to about 2.8.
            char text[256];
            std::snprintf(text, sizeof text,
                          "; the answer's MC SE about %.*f wells (the figure's SE over its slope): "
                          "two seeds' answers differ by more than 3 times that about once in "
                          "twenty\n\n",
                          *search.wells_se < 10 ? 1 : 0, *search.wells_se);
            out += text;
        } else {
            out += "; another seed may move the answer by as many steps as the target lies "
                   "within about two SEs of these figures\n\n";
        }
    }
    out += "Design: " + std::to_string(report.design.ge.size()) +
           (report.design.ge.size() == 1 ? " run\n" : " runs\n");
    // Runs are counted from 1 for the reader, and wells[k] belongs to ge[k], so the two lists must
    // be equally long.
    for (std::size_t k = 0; k < report.design.ge.size(); ++k) {
        out += "  run " + std::to_string(k + 1) + ": ge " + plan_number(report.design.ge[k]) +
               ", " + std::to_string(report.design.wells[k]) + " wells\n";
    }
    // One progenitor rate means a single progenitor allele, hence homozygous; more than one is
    // written as heterozygous.
    out += "Truth: mutant fraction " + plan_number(request.truth.fraction) + " shared by " +
           std::to_string(request.truth.mutants) +
           (request.truth.mutants == 1 ? " mutant" : " mutants") + "; " +
           (request.truth.progenitor_rate.size() == 1 ? "homozygous" : "heterozygous") +
           " (rates in copies per doubled ge)\n\n";

    out += "Exact (single-hit model)\n";
    // Header and rows must have the same number of cells: three fixed ones, then one per run. With
    // two runs that makes five columns.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"allele", "kind", "rate"};
    for (std::size_t k = 0; k < report.design.ge.size(); ++k) {
        header.push_back("seen run " + std::to_string(k + 1));
    }
    rows.push_back(header);
    // The index i ties the size, the kind, the rate and the expected wells of one allele together,
    // so expected_seen needs a row for each rate.
    for (std::size_t i = 0; i < report.rate.size(); ++i) {
        std::vector<std::string> row = {std::to_string(allele_size(i)), allele_label(report, i),
                                        plan_number(report.rate[i])};
        for (const double e : report.exact.expected_seen[i]) {
            row.push_back(plan_number(e));
        }
        rows.push_back(row);
    }
    aligned_table(out, rows);
    out += "  (seen: expected number of wells in which the allele is seen)\n";
    plan_line(out, "P(no mutant seen in any well)", plan_number(report.exact.no_mutant_seen));
    plan_line(out, "P(an allele seen in every well of a run)",
              plan_number(report.exact.saturated_run));
    out += "\n";

    out += "Simulated: " + std::to_string(sim.simulations) + " experiments, seed " +
           std::to_string(settings.seed) + ", level " + plan_number(settings.level) + "\n";
    plan_line(out, "no mutant seen", with_mc_error(sim.no_mutant_seen));
    plan_line(out, "an allele seen in every well of a run", with_mc_error(sim.saturated_run));
    plan_line(out, "mutant fraction estimate", spread(sim.estimate));
    if (sim.estimate_missing > 0) {
        // The two spaces at the start of the label set the line under the one above as a detail.
        // They count towards the label's width, so the value stays in its column.
        plan_line(out, "  no estimate (saturated alleles)", std::to_string(sim.estimate_missing));
    }
    plan_line(out, "likelihood interval width", spread(sim.width));
    plan_line(out, "likelihood interval coverage", with_mc_error(sim.likelihood_coverage));
    if (sim.likelihood_failures > 0) {
        plan_line(out, "  analyses refused", std::to_string(sim.likelihood_failures));
    }
    if (sim.classic_coverage) {
        plan_line(out,
                  "classic interval coverage (" + std::to_string(settings.classic_replicates) +
                      " replicates)",
                  with_mc_error(*sim.classic_coverage));
        plan_line(out, "classic interval width", spread(sim.classic_width));
        if (sim.classic_failures > 0) {
            plan_line(out, "  no classic interval (counted as not covering)",
                      std::to_string(sim.classic_failures));
        }
    }
    // The simulated power goes with a fraction to compare to: compare_to is dereferenced here on
    // the strength of sim.power alone.
    if (sim.power) {
        plan_line(out,
                  "power against fraction " + plan_number(*settings.compare_to) + " at alpha " +
                      plan_number(settings.alpha) + " (calibrated test)",
                  plan_number(sim.power->value) + " (MC SE " +
                      plan_number(sim.power->standard_error) + ", of it " +
                      plan_number(sim.power_null_se) + " from the " +
                      std::to_string(plan::NULL_SIMULATIONS) + " null draws)");
    }
    return out;
}

// The format only chooses how the same table is rendered; the cells do not depend on it.
std::string format_plan_delimited(const plan_report &report, output_format format) {
    return delimited_table(plan_table(report), format);
}

// ordered_json keeps members in the order they are assigned, so moving an assignment below moves
// the member in the output. Sections that were not computed are written as null and not dropped,
// so a script finds the same top-level members in every plan.
std::string format_plan_json(const plan_report &report) {
    using json = nlohmann::ordered_json;
    const plan::plan_request &request = report.request;
    const plan::simulation_settings &settings = request.settings;
    const plan::simulation_summary &sim = report.simulated;
    // Gives each simulated proportion the same shape, its value beside its Monte Carlo error.
    const auto figure = [](const proportion &p) {
        json object = json::object();
        object["value"] = p.value;
        object["mc_se"] = p.standard_error;
        return object;
    };
    // A quantile of no values does not exist: null.
    const auto spread_of = [](const quantiles &q) {
        // Both arms of each choice are wrapped in json, because a number and nullptr have no
        // common type.
        json object = json::object();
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
    for (std::size_t k = 0; k < report.design.ge.size(); ++k) {
        json run = json::object();
        run["ge"] = report.design.ge[k];
        run["wells"] = report.design.wells[k];
        runs.push_back(run);
    }
    out["runs"] = runs;
    json truth = json::object();
    truth["progenitor_rates"] = request.truth.progenitor_rate;
    truth["fraction"] = request.truth.fraction;
    truth["mutants"] = request.truth.mutants;
    out["truth"] = truth;

    json exact_part = json::object();
    json alleles = json::array();
    // The same index walk as in the text's exact table, with numbers at full precision in place of
    // six digits.
    for (std::size_t i = 0; i < report.rate.size(); ++i) {
        json allele = json::object();
        allele["size"] = allele_size(i);
        allele["progenitor"] = plan::is_progenitor(request.truth, i);
        allele["rate"] = report.rate[i];
        // The probabilities of being seen are given in JSON alone; text and table show the
        // expected wells.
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
    // The simulated saturation appears here and in the text, while the table has just the exact
    // probability of it.
    simulated["saturated_run"] = figure(sim.saturated_run);
    json estimate = spread_of(sim.estimate);
    // Added to the object that already holds the quantiles, so the experiments without an estimate
    // stand beside the spread of the others.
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
        simulated["classic_interval"] = nullptr;
    }
    if (sim.power) {
        // Starts from the value and error that figure writes and adds the settings of the
        // comparison to the same object.
        json power = figure(*sim.power);
        power["compare_to"] = *settings.compare_to;
        power["alpha"] = settings.alpha;
        // The number of failed comparisons is shown in JSON only.
        power["failures"] = sim.comparison_failures;
        power["null_draws_mc_se"] = sim.power_null_se;
        simulated["power"] = power;
    } else {
        simulated["power"] = nullptr;
    }
    out["simulated"] = simulated;

    if (report.search) {
        json search = json::object();
        // As in the text, a search implies a target, which is read without a test.
        search["target"] = target_name(*request.target);
        search["value"] = request.target->value;
        search["wells"] = report.search->wells;
        search["figure"] = report.search->figure;
        json steps = json::array();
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
            // A braced list of pairs whose first items are strings becomes a JSON object, not an
            // array.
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
    // dump without an indent writes the object on one line, and the line end closes it.
    return out.dump() + "\n";
}

} // namespace mutfreq
