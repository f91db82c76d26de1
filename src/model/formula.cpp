/*
 * A recursive-descent parser turns the text of a formula into a model_formula. Control goes from
 * parse() down through sum(), product(), interaction() and primary(), one method for each binding
 * strength, and each hands back a term_list that its caller combines. They share one cursor, at_,
 * and one table of variables, so a term is a list of indices into that table, not of names. An
 * error at any depth leaves through fail(), whose exception parse_formula() turns into a message.
 * The two label functions go the other way, from indices back to text.
 */
#include "model/formula.hpp"

#include <algorithm>
#include <cctype>

#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

// More terms than this is a formula no cohort could fit (each term is at least one coefficient,
// and a fit needs more subjects than coefficients); the bound also keeps a*b*c*... from growing
// 2^n terms out of a short text.
constexpr std::size_t MAX_TERMS = 256;

// A formula longer than this is a mistake (a file pasted in); it bounds the parser's recursion.
constexpr std::size_t MAX_FORMULA_BYTES = 4096;

using term = std::vector<std::size_t>;

// What a part of a formula stands for: its terms and, for `1` and `0`, the intercept.
struct term_list {
    std::vector<term> terms;
    // `none` means that no constant was written, which parse() reads as an intercept, just like
    // `one`. It is kept apart so that sum() can tell "+ age" from "+ 1".
    enum class constant { none, one, zero } intercept = constant::none;
};

struct parse_error {
    std::string message;
};

class formula_parser {
public:
    // Only a view is kept, so the text must outlive the parser. parse() moves the variable table
    // out, so a parser serves for one parse.
    explicit formula_parser(std::string_view text) : text_(text) {}

    model_formula parse() {
        skip_blanks();
        // A '~' further on means that something was written on its left, and the message then
        // explains that case.
        if (at_ >= text_.size() || text_[at_] != '~') {
            fail(at_ < text_.size() && text_.find('~') != std::string_view::npos
                     ? "a formula starts with '~' (the figure on its left is set by --figure)"
                     : "a formula starts with '~', as in '~ age + tissue'");
        }
        ++at_;
        term_list all = sum();
        skip_blanks();
        // sum() returns at the first character it cannot use, so leftovers show up here: in "~ a
        // b" the parse stops at b, and in "~ a)" at the parenthesis.
        if (at_ < text_.size()) {
            fail("unexpected " + quote_for_message(text_.substr(at_, 1)));
        }
        model_formula formula;
        formula.intercept = all.intercept != term_list::constant::zero;
        formula.variables = std::move(variables_);
        formula.as_factor = std::move(as_factor_);
        // The sort must be stable to keep the written order among terms of equal size: "~ a:b + c
        // + a" gives c, a, a:b.
        std::stable_sort(all.terms.begin(), all.terms.end(),
                         [](const term &a, const term &b) { return a.size() < b.size(); });
        formula.terms = std::move(all.terms);
        return formula;
    }

private:
    [[noreturn]] void fail(const std::string &message) const {
        // at_ counts bytes from 0 and the message from 1. A caller that wants to point elsewhere
        // sets at_ before the call.
        throw parse_error{message + " (character " + std::to_string(at_ + 1) + ")"};
    }

    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    bool take(char c) {
        skip_blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    static void add_term(std::vector<term> &terms, term t) {
        // Sorting and removing repeats makes a term a set in one fixed form, so b:a equals a:b and
        // a:a becomes a. The search for duplicates and the removal in sum() compare index vectors
        // and rely on this form.
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end()), t.end());
        if (std::find(terms.begin(), terms.end(), t) == terms.end()) {
            terms.push_back(std::move(t));
        }
    }

    void check_size(const std::vector<term> &terms) const {
        if (terms.size() > MAX_TERMS) {
            fail("more than " + std::to_string(MAX_TERMS) + " terms");
        }
    }

    term_list sum() {
        term_list result = product();
        for (;;) {
            const bool plus = take('+');
            if (!plus && !take('-')) {
                return result;
            }
            // product() moves the cursor past the term, so the position after the sign is kept for
            // the error message.
            const std::size_t sign_at = at_;
            term_list next = product();
            if (next.intercept != term_list::constant::none) {
                const bool one = next.intercept == term_list::constant::one;
                // "+ 1" and "- 0" put the intercept in, "- 1" and "+ 0" take it out. A later
                // constant overrides an earlier one: "~ 0 + a + 1" has an intercept.
                result.intercept =
                    (one == plus) ? term_list::constant::one : term_list::constant::zero;
            }
            for (term &t : next.terms) {
                if (plus) {
                    add_term(result.terms, std::move(t));
                } else {
                    std::sort(t.begin(), t.end());
                    const auto found = std::find(result.terms.begin(), result.terms.end(), t);
                    if (found == result.terms.end()) {
                        at_ = sign_at;
                        fail("'-' removes a term the formula does not have");
                    }
                    // The variables of a removed term stay in variables_, so the indices held by
                    // the other terms remain valid.
                    result.terms.erase(found);
                }
            }
            check_size(result.terms);
        }
    }

    term_list product() {
        term_list result = interaction();
        while (take('*')) {
            term_list next = interaction();
            no_constant(result, next);
            std::vector<term> terms = result.terms;
            for (const term &t : next.terms) {
                add_term(terms, t);
            }
            // Each further distinct name in a*b*c*... doubles the list and adds one: 8 names give
            // 255 terms, which fit, and the ninth would give 511. The check inside add_products()
            // stops that growth at term 257 instead of after the whole product is built.
            check_size(terms);
            add_products(terms, result.terms, next.terms);
            result.terms = std::move(terms);
        }
        return result;
    }

    // Every term of `left` joined with every term of `right` (a:b of two sums), added to terms.
    void add_products(std::vector<term> &terms, const std::vector<term> &left,
                      const std::vector<term> &right) const {
        for (const term &a : left) {
            for (const term &b : right) {
                term both = a;
                both.insert(both.end(), b.begin(), b.end());
                add_term(terms, std::move(both));
                check_size(terms);
            }
        }
    }

    term_list interaction() {
        term_list result = primary();
        while (take(':')) {
            term_list next = primary();
            no_constant(result, next);
            // Unlike product(), this starts from an empty list, because `:` does not keep its
            // operands: (a + b):(a + c) gives a, a:c, a:b and b:c, where the first is a:a reduced.
            std::vector<term> terms;
            add_products(terms, result.terms, next.terms);
            result.terms = std::move(terms);
        }
        return result;
    }

    void no_constant(const term_list &a, const term_list &b) const {
        if (a.intercept != term_list::constant::none || b.intercept != term_list::constant::none) {
            fail("'1' and '0' stand for the intercept and cannot be in an interaction");
        }
    }

    static bool name_start(char c) {
        // The cast is needed because std::isalpha is undefined for a negative char, which a byte
        // of a non-ASCII letter can be.
        return std::isalpha(static_cast<unsigned char>(c)) || c == '.';
    }
    static bool name_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
    }

    std::string name() {
        skip_blanks();
        if (at_ < text_.size() && text_[at_] == '`') {
            const std::size_t close = text_.find('`', at_ + 1);
            if (close == std::string_view::npos) {
                fail("the backquote is not closed");
            }
            if (close == at_ + 1) {
                fail("an empty name in backquotes");
            }
            // The name is returned without its backquotes, so `age` and age are the same variable.
            // Nothing can be escaped inside: the next backquote ends the name.
            std::string read(text_.substr(at_ + 1, close - at_ - 1));
            at_ = close + 1;
            return read;
        }
        if (at_ >= text_.size() || !name_start(text_[at_])) {
            fail(at_ >= text_.size()
                     ? "a term is missing at the end"
                     : "a term is missing before " + quote_for_message(text_.substr(at_, 1)));
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && name_char(text_[at_])) {
            ++at_;
        }
        return std::string(text_.substr(start, at_ - start));
    }

    std::size_t variable(const std::string &read, bool factor) {
        const auto found = std::find(variables_.begin(), variables_.end(), read);
        if (found != variables_.end()) {
            const std::size_t index = static_cast<std::size_t>(found - variables_.begin());
            // One variable has one entry and one flag, so "age + factor(age)" cannot be
            // represented and is refused.
            if (as_factor_[index] != factor) {
                fail(quote_for_message(read) + " is written both as itself and as " +
                     quote_for_message("factor(" + read + ")"));
            }
            return index;
        }
        variables_.push_back(read);
        as_factor_.push_back(factor);
        return variables_.size() - 1;
    }

    term_list primary() {
        skip_blanks();
        term_list result;
        if (take('(')) {
            // Each parenthesis recurses through sum() again, so the depth is bounded to protect
            // the stack; 64 levels pass and the next one fails. A throw skips the decrement, which
            // does no harm as it ends the parse.
            if (++depth_ > MAX_DEPTH) {
                fail("parentheses nested too deep");
            }
            result = sum();
            --depth_;
            if (!take(')')) {
                fail("a ')' is missing");
            }
            return result;
        }
        // A digit followed by a name character is not a constant: "10" goes on to name(), which
        // refuses it.
        if (at_ < text_.size() && (text_[at_] == '0' || text_[at_] == '1') &&
            (at_ + 1 >= text_.size() || !name_char(text_[at_ + 1]))) {
            result.intercept =
                text_[at_] == '1' ? term_list::constant::one : term_list::constant::zero;
            ++at_;
            return result;
        }
        // This is noted before name() consumes the quotes. A quoted `factor` is a column and not
        // the function, and so is a bare factor with no parenthesis after it.
        const bool quoted = at_ < text_.size() && text_[at_] == '`';
        std::string read = name();
        bool factor = false;
        if (!quoted && read == "factor" && take('(')) {
            read = name();
            if (!take(')')) {
                fail("factor( takes one column name and a ')'");
            }
            factor = true;
        } else if (!quoted) {
            skip_blanks();
            if (at_ < text_.size() && text_[at_] == '(') {
                fail(quote_for_message(read + "(") +
                     " is not a function mutfreq knows (only factor(NAME))");
            }
        }
        result.terms.push_back(term{variable(read, factor)});
        return result;
    }

    // Parentheses within parentheses; far more than any formula a person writes.
    static constexpr int MAX_DEPTH = 64;

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::vector<std::string> variables_;
    // Runs parallel to variables_: variable() appends to both together.
    std::vector<bool> as_factor_;
};

} // namespace

formula_parse parse_formula(std::string_view text) {
    if (text.size() > MAX_FORMULA_BYTES) {
        return {std::nullopt, "longer than " + std::to_string(MAX_FORMULA_BYTES) +
                                  " bytes, the limit of a formula"};
    }
    try {
        // Success is a formula with an empty error. Only parse_error is caught, so an exception
        // such as std::bad_alloc passes to the caller.
        return {formula_parser(text).parse(), ""};
    } catch (const parse_error &error) {
        return {std::nullopt, error.message};
    }
}

std::string variable_label(const model_formula &formula, std::size_t variable) {
    // The index is not checked; it must come from a term of this same formula.
    return formula.as_factor[variable] ? "factor(" + formula.variables[variable] + ")"
                                       : formula.variables[variable];
}

std::string term_label(const model_formula &formula, const std::vector<std::size_t> &term) {
    std::string label;
    for (const std::size_t variable : term) {
        if (!label.empty()) {
            label += ':';
        }
        label += variable_label(formula, variable);
    }
    return label;
}

} // namespace mutfreq
