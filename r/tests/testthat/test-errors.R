# Arguments are checked before anything is computed; each error names its
# argument and the call.

test_that("length, smooth, gaps, seed and empty are checked", {
  x <- c(1, 2, 3, 4)
  bad <- list(
    list(quote(avg_vel(x, 0, 1)), "'length' must be a whole number in 1 ... 1073741823, not 0"),
    list(quote(avg_acc(x, -1, 1)), "'length' .* not -1"),
    list(quote(avg_vel(x, 2^30, 1)), "'length' .* not 1073741824"),
    list(quote(avg_vel(x, 1.5, 1)), "'length' .* not 1.5"),
    list(quote(avg_vel(x, NA, 1)), "'length' .* not NA"),
    list(quote(avg_vel(x, "2", 1)), "'length' .* class \"character\""),
    list(quote(avg_vel(x, c(1, 2), 1)), "'length' .* not 2 numbers"),
    list(quote(avg_vel(x, TRUE, 1)), "'length'"),
    list(quote(avg_vel(x, 2, 0)), "'smooth' must be a whole number in 1 ... 2147483647, not 0"),
    list(quote(avg_acc(x, 2, 2^31)), "'smooth' .* not 2147483648"),
    list(quote(avg_vel(x, 2, Inf)), "'smooth' .* not Inf"),
    list(quote(avg_vel(x, 2, 2, gaps = "drop")),
         "'gaps' must be one of \"skip\", \"propagate\", \"error\", not \"drop\""),
    list(quote(avg_acc(x, 2, 2, gaps = NA)), "'gaps' must be one of"),
    list(quote(avg_vel(x, 2, 2, seed = "none")), "'seed' must be one of \"value\", \"empty\""),
    list(quote(avg_vel(x, 2, 2, empty = "-")), "'empty' must be NA, a single number, or NULL"),
    list(quote(avg_vel(x, 2, 2, empty = c(0, 1))), "'empty'"),
    list(quote(velocity_stream(0, 1)), "'length'"),
    list(quote(acceleration_stream(1, 1, gaps = "x")), "'gaps'"))
  for (case in bad) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(e, "error")
    expect_match(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
    expect_identical(conditionCall(e), case[[1]])
  }
})

test_that("x must hold numbers", {
  bad <- list(letters, factor(c("a", "b")), Sys.Date() + 0:3, list(1, 2), c(TRUE, FALSE),
              array(1, c(2, 2, 2)), data.frame(a = letters), 1i)
  for (x in bad) {
    expect_error(avg_vel(x, 1, 1), "'x'", info = class(x)[1])
  }
  s <- velocity_stream(1, 1)
  expect_error(s$update("1"), "'x' must be numeric values")
  expect_error(s$update(cbind(1, 2)), "a single column")
})

test_that("the ranges' ends are accepted, and partial names as match.arg takes them", {
  expect_identical(avg_vel(1:3, 2^30 - 1, 2^31 - 1), rep(NA_real_, 3))
  expect_identical(avg_acc(1:3, 1L, 1L), rep(NA_real_, 3))
  x <- c(1, NA, 3, 4, 6)
  expect_identical(avg_vel(x, 1, 1, gaps = "prop"), avg_vel(x, 1, 1, gaps = "propagate"))
  expect_identical(avg_vel(x, 1, 1, seed = "e"), avg_vel(x, 1, 1, seed = "empty"))
})
