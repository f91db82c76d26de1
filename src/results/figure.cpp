/*
 * Turns an interval method into its fixed lowercase name, a string literal that callers need not
 * free.
 */
#include "results/figure.hpp"

namespace mutfreq {

const char *method_name(interval_method method) {
    switch (method) {
    case interval_method::likelihood:
        return "likelihood";
    case interval_method::bootstrap:
        return "bootstrap";
    case interval_method::wilson:
        return "wilson";
    case interval_method::exact:
        return "exact";
    }
    // Reached only by a value that matches no enumerator, such as a cast integer.
    return "unknown";
}

} // namespace mutfreq
