/* Replaces the C library's clock() when preloaded: returns MUTFREQ_TEST_CLOCK, or 0 when unset. */
#include <stdlib.h>
#include <time.h>

clock_t clock(void) {
    const char *value = getenv("MUTFREQ_TEST_CLOCK");
    return value != NULL ? (clock_t)strtol(value, NULL, 10) : 0;
}
