# Arguments are checked before anything is computed: their types here,
# their ranges by the engine; each error names its argument and the user's
# call.

test_that("length, smooth, gaps, seed, empty and keep_names are checked", {
  x <- c(1, 2, 3, 4)
  bad <- list(
    list(quote(avg_vel(x, 0, 1)), "length 0 is outside 1 ... 1073741823"),
    list(quote(avg_acc(x, -1, 1)), "length -1 is outside"),
    list(quote(avg_vel(x, 2^30, 1)), "length 1073741824 is outside 1 ... 1073741823"),
    list(quote(avg_vel_acc(x, 2^31, 1)), "length 2147483648 is outside"),
    list(quote(avg_vel(x, 1.5, 1)), "'length' must be a whole number, not 1.5"),
    list(quote(avg_vel(x, NA, 1)), "'length' must be a whole number, not NA"),
    list(quote(avg_vel(x, "2", 1)), "'length' must be a whole number, not \"2\""),
    list(quote(avg_vel(x, c(1, 2), 1)), "'length' .* not 2 numbers"),
    list(quote(avg_vel(x, TRUE, 1)), "'length' .* class \"logical\""),
    list(quote(avg_vel(x, 2, 0)), "smooth 0 is outside 1 ... 2147483647"),
    list(quote(avg_acc(x, 2, 2^31)), "smooth 2147483648 is outside"),
    list(quote(avg_vel(x, 2, Inf)), "smooth Inf is outside"),
    list(quote(avg_vel(x, 2)), "argument \"smooth\" is missing, with no default"),
    list(quote(avg_acc(x)), "argument \"length\" is missing"),
    list(quote(avg_vel(data.frame(p = x), 2)), "argument \"smooth\" is missing"),
    list(quote(avg_vel(x, 2, 2, gaps = "drop")),
         "'gaps' must be one of \"skip\", \"propagate\", \"error\", not \"drop\""),
    list(quote(avg_acc(x, 2, 2, gaps = NA)), "'gaps' must be one of .* not NA"),
    list(quote(avg_vel(x, 2, 2, gaps = "")), "'gaps' must be one of"),
    list(quote(avg_vel(x, 2, 2, seed = "none")), "'seed' must be one of \"value\", \"empty\""),
    list(quote(avg_vel(x, 2, 2, empty = "-")), "'empty' must be NA, a single number, or NULL"),
    list(quote(avg_vel(x, 2, 2, empty = c(0, 1))), "'empty'"),
    list(quote(avg_vel(x, 2, 2, empty = numeric(0))), "'empty'"),
    list(quote(avg_vel(x, 2, 2, keep_names = NA)), "'keep_names' must be TRUE or FALSE"),
    list(quote(avg_acc(data.frame(p = x), 2, 2, keep_names = "yes")), "'keep_names'"),
    list(quote(velocity_stream(0, 1)), "length 0 is outside"),
    list(quote(velocity_stream(3)), "argument \"smooth\" is missing"),
    list(quote(acceleration_stream()), "argument \"length\" is missing"),
    list(quote(load_stream()), "argument \"state\" is missing"),
    list(quote(acceleration_stream(1, 1, gaps = "x")), "'gaps'"),
    list(quote(velocity_stream(1, 1, empty = list())), "'empty'"),
    list(quote(load_stream(1:3)), "'state' must be a raw vector"))
  for (case in bad) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    info <- deparse(case[[1]])
    expect_s3_class(e, "error")
    expect_match(conditionMessage(e), case[[2]], info = info)
    expect_identical(conditionCall(e), case[[1]], info = info)
  }
})

test_that("x must hold numbers", {
  bad <- list(letters, factor(c("a", "b")), Sys.Date() + 0:3, list(1, 2), c(TRUE, FALSE),
              array(1, c(2, 2, 2)), data.frame(a = letters), 1i)
  for (x in bad) {
    for (f in list(avg_vel, avg_vel_acc)) {
      e <- tryCatch(f(x, 1, 1), error = identity)
      expect_match(conditionMessage(e), "'x'", info = class(x)[1])
    }
  }
  expect_error(avg_vel(array(1, c(2, 2, 2)), 1, 1), "an array of 3 dimensions")
  expect_error(avg_vel(Sys.Date() + 0:3, 1, 1), "class \"Date\"")
  s <- velocity_stream(1, 1)
  expect_error(s$update("1"), "'x' must be numeric values")
  expect_error(s$update(cbind(1, 2)), "a single column")
  expect_error(s$preview(TRUE), "'x' must be numeric values")
})

test_that("the ranges' ends are accepted, and partial names as match.arg takes them", {
  expect_identical(avg_vel(1:3, 2^30 - 1, 2^31 - 1), rep(NA_real_, 3))
  expect_identical(avg_acc(1:3, 1L, 1L), rep(NA_real_, 3))
  x <- c(1, NA, 3, 4, 6)
  expect_identical(avg_vel(x, 1, 1, gaps = "prop"), avg_vel(x, 1, 1, gaps = "propagate"))
  expect_identical(avg_vel(x, 1, 1, seed = "e"), avg_vel(x, 1, 1, seed = "empty"))
  expect_identical(avg_vel(x, 1, 1, empty = NA_integer_), avg_vel(x, 1, 1))
  expect_identical(avg_vel(x, 1, 1, empty = 5L), avg_vel(x, 1, 1, empty = 5))
})

test_that("an argument error is raised before anything is computed, even with no bars", {
  expect_error(avg_vel(numeric(0), 0, 1), "length 0")
  expect_error(avg_acc(matrix(numeric(0), 5, 0), 1, 0), "smooth 0")
})
