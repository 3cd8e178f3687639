# The .Call entry points check their arguments as the exported functions
# do: called directly, with any argument of another type, length or range,
# each is an error naming the entry point and the argument, never a read
# past a vector or an undefined conversion.

batch_args <- list(x = c(1, 2, 4, 7, 11), which = 0L, length = 1L, smooth = 1L,
                   propagate = TRUE, first = 1, empty = NULL)
call_batch <- function(...) {
  args <- utils::modifyList(batch_args, list(...), keep.null = TRUE)
  .Call(zarn:::C_zarn_batch, args$x, args$which, args$length, args$smooth, args$propagate,
        args$first, args$empty)
}

test_that("zarn_batch takes what avg_vel() and avg_acc() pass, and refuses the rest", {
  x <- batch_args$x
  expect_identical(call_batch(), avg_vel(x, 1, 1, empty = NULL))
  expect_identical(call_batch(which = 1L, first = 3, empty = NA_real_), avg_acc(x, 1, 1))
  bad <- list(
    list(list(empty = numeric(0)), "'empty'"), list(list(empty = c(1, 2)), "'empty'"),
    list(list(empty = "-"), "'empty'"), list(list(empty = NA), "'empty'"),
    list(list(first = NA), "'first'"), list(list(first = NaN), "'first'"),
    list(list(first = Inf), "'first'"), list(list(first = -1), "'first'"),
    list(list(first = 2^40), "'first'"), list(list(first = 1.5), "'first'"),
    list(list(first = numeric(0)), "'first'"), list(list(first = NA_integer_), "'first'"),
    list(list(length = 0L), "'length'"), list(list(length = NA_integer_), "'length'"),
    list(list(length = 2^30), "'length'"), list(list(length = integer(0)), "'length'"),
    list(list(length = "2"), "'length'"), list(list(smooth = 0L), "'smooth'"),
    list(list(smooth = 2^31), "'smooth'"), list(list(which = 2L), "'which'"),
    list(list(which = NULL), "'which'"), list(list(propagate = NA), "'propagate'"),
    list(list(propagate = 1L), "'propagate'"), list(list(propagate = logical(0)), "'propagate'"),
    list(list(x = letters), "'x'"), list(list(x = list(1, 2)), "'x'"),
    list(list(x = array(1, c(2, 2, 2))), "'x'"))
  for (case in bad) {
    expect_error(do.call(call_batch, case[[1]]), paste0("zarn_batch: ", case[[2]]),
                 info = deparse(case[[1]]))
  }
})

test_that("the stream entry points refuse what velocity_stream() never passes", {
  new <- function(acceleration = FALSE, length = 2L, smooth = 2L, skip = TRUE, seed_empty = FALSE)
    .Call(zarn:::C_zarn_stream_new, acceleration, length, smooth, skip, seed_empty)
  p <- new()
  expect_identical(.Call(zarn:::C_zarn_stream_update, p, c(1, 2, 4, 7), NULL),
                   avg_vel(c(1, 2, 4, 7), 2, 2, empty = NULL))
  bad <- list(
    list(quote(new(length = NA_integer_)), "zarn_stream_new: 'length'"),
    list(quote(new(length = 0L)), "zarn_stream_new: 'length'"),
    list(quote(new(smooth = -1L)), "zarn_stream_new: 'smooth'"),
    list(quote(new(acceleration = NA)), "zarn_stream_new: 'acceleration'"),
    list(quote(new(skip = NULL)), "zarn_stream_new: 'skip'"),
    list(quote(new(seed_empty = "no")), "zarn_stream_new: 'seed_empty'"),
    list(quote(.Call(zarn:::C_zarn_stream_update, p, 1, numeric(0))), "zarn_stream_update: 'empty'"),
    list(quote(.Call(zarn:::C_zarn_stream_update, p, "1", NULL)), "zarn_stream_update: 'x'"),
    list(quote(.Call(zarn:::C_zarn_stream_update, new.env(), 1, NULL)), "not a zarn stream"),
    list(quote(.Call(zarn:::C_zarn_stream_bars, 1)), "not a zarn stream"),
    list(quote(.Call(zarn:::C_zarn_stream_reset, NULL)), "not a zarn stream"))
  for (case in bad) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
  expect_identical(.Call(zarn:::C_zarn_stream_bars, p), 4)
})
