#include "inference/model_check.hpp"

#include <cmath>

#include <boost/math/distributions/chi_squared.hpp>

#include "state/data_set.hpp"

namespace mutfreq::inference {

goodness_of_fit allele_goodness_of_fit(std::span<const double> g, const allele_wells &allele,
                                       double rate) {
    goodness_of_fit fit;
    fit.df = static_cast<int>(g.size()) - 1;
    fit.testable = fit.df > 0;
    double sum = 0;
    if (std::isfinite(rate)) {
        for (std::size_t k = 0; k < g.size(); ++k) {
            const double s = allele.seen[k];
            const double u = allele.unseen[k];
            const double n = s + u;
            const double m = rate * g[k];
            if (s > 0) {
                // log(phat / p), p = 1 - e^-m
                sum += s * (std::log(s / n) - std::log(seen_probability(m)));
            }
            if (u > 0) {
                // log((1 - phat) / (1 - p)), 1 - p = e^-m
                sum += u * (std::log(u / n) + m);
            }
        }
    }
    // The fitted model is nested in the saturated one, so the deviance is >= 0 up to rounding.
    fit.deviance = std::max(0.0, 2 * sum);
    if (fit.testable) {
        const boost::math::chi_squared_distribution<double> chi2(fit.df);
        fit.p = boost::math::cdf(boost::math::complement(chi2, fit.deviance));
    }
    return fit;
}

} // namespace mutfreq::inference
