// R's own thread, and the one place compiled code asks R whether the user has interrupted a call.
#pragma once

#include <Rcpp.h>

#include <thread>

namespace mutfreq {

// The thread that loaded the package: R's main thread, the only one that may call into R.
inline std::thread::id &r_thread() {
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// Throws Rcpp::internal::InterruptedException when an interrupt is pending; does nothing on any
// thread but R's.
inline void check_r_interrupt() {
    if (std::this_thread::get_id() == r_thread()) {
        Rcpp::checkUserInterrupt();
    }
}

} // namespace mutfreq
