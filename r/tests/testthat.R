library(testthat)
library(mutfreq)

test_check("mutfreq")
