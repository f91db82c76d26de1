// The JSON and text views of declared fields (analysis/subject_figures.hpp): a value as a JSON
// value or a text table cell, a row as a JSON object of its present fields in list order, and a
// list of rows as a JSON array or as a text table with a column per field that has a text header.
//
// JSON: a number as a JSON number (a fraction's exact 0 as the integer 0), a missing one null; an
// interval [lower, upper] with an end that is not a number (unbounded, or not known) null; a fit
// {deviance, df, p} (df 0 and nulls where it cannot be tested).
// Text: numbers with 6 significant digits (a change with its sign), a missing one or one that is
// not a number NA; an interval "a to b" with an end nothing bounds "unbounded"; a yes/no in the
// field's words; counts separated by spaces; a fit "deviance D, N df, p P" or "not testable".
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "analysis/subject_figures.hpp"

namespace mutfreq {

// How a field's value is shown, from its declaration.
struct field_style {
    bool fraction = false;
    const char *yes = nullptr;
    const char *no = nullptr;
    bool signed_text = false;
};

template <typename Row, typename Context>
field_style style_of(const row_field<Row, Context> &field) {
    return {field.fraction, field.yes, field.no, field.signed_text};
}

nlohmann::ordered_json field_json(const field_value &value, const field_style &style);
std::string field_text(const field_value &value, const field_style &style);

// One row's object: its fields with a JSON member that are present for it, in list order.
template <typename Row, typename Context>
nlohmann::ordered_json row_object(std::span<const row_field<Row, Context>> fields,
                                  const Context &context, const Row &row, std::size_t index) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const row_field<Row, Context> &field : fields) {
        if (!field.name) {
            continue;
        }
        const field_value value = field.get(context, row, index);
        if (!std::holds_alternative<field_absent>(value)) {
            object[field.name] = field_json(value, style_of(field));
        }
    }
    return object;
}

template <typename Row, typename Context>
nlohmann::ordered_json rows_array(std::span<const row_field<Row, Context>> fields,
                                  const Context &context, const std::vector<Row> &rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        array.push_back(row_object(fields, context, rows[i], i));
    }
    return array;
}

// The text table of `rows`: a header of the fields with a text header (those of the likelihood
// analysis only `with_likelihood`), then a row each, leaving out the cells of fields absent for
// it.
template <typename Row, typename Context>
std::vector<std::vector<std::string>>
field_table(std::span<const row_field<Row, Context>> fields, const Context &context,
            const std::vector<Row> &rows, bool with_likelihood) {
    const auto shown = [&](const row_field<Row, Context> &field) {
        return field.text_header && (!field.likelihood || with_likelihood);
    };
    std::vector<std::vector<std::string>> table(1);
    for (const row_field<Row, Context> &field : fields) {
        if (shown(field)) {
            table[0].push_back(field.text_header);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table.emplace_back();
        for (const row_field<Row, Context> &field : fields) {
            if (!shown(field)) {
                continue;
            }
            const field_value value = field.get(context, rows[i], i);
            if (!std::holds_alternative<field_absent>(value)) {
                table.back().push_back(field_text(value, style_of(field)));
            }
        }
    }
    return table;
}

} // namespace mutfreq
