// Model formulas as R writes them (Chambers & Hastie 1992, Statistical Models in S, ch. 2; R's
// `terms.formula`): the right-hand side of `~`, whose terms are the columns of the design.
//
//     ~ age + cag + tissue          three main effects and the intercept
//     ~ age * tissue                age + tissue + age:tissue
//     ~ (age + cag):tissue          age:tissue + cag:tissue
//     ~ age + factor(dose)          a numeric column read as a factor
//     ~ 0 + tissue   ~ tissue - 1   no intercept
//     ~ 1                           the intercept alone
//
// `a:b` is the interaction of every term of a with every term of b, `a*b` is a + b + a:b, `-`
// removes a term, `1` and `0` (or `-1`) put the intercept in or take it out; `:` binds tighter
// than `*`, which binds tighter than `+` and `-`. A name is R's (letters, digits, '.' and '_',
// not starting with a digit or '_') or any text in backquotes (`repeat length`). As R orders
// them, the terms come by their number of variables, then in the order written, and the
// variables of a term in the order of their first appearance in the formula.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mutfreq {

struct model_formula {
    bool intercept = true;
    std::vector<std::string> variables; // in the order of their first appearance
    std::vector<bool> as_factor;        // written factor(NAME): a factor whatever its cells
    std::vector<std::vector<std::size_t>> terms; // each a set of indices into variables
};

struct formula_parse {
    std::optional<model_formula> formula;
    std::string error; // where formula is empty: what is wrong and at which character
};

formula_parse parse_formula(std::string_view text);

// A variable as R labels it: its name, or "factor(dose)".
std::string variable_label(const model_formula &formula, std::size_t variable);

// A term's name as R labels it: its variables joined by ':' ("age", "age:tissue").
std::string term_label(const model_formula &formula, const std::vector<std::size_t> &term);

} // namespace mutfreq
