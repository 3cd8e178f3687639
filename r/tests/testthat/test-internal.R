# The .Call entry points check their arguments as the exported functions
# do: called directly, with an argument of another type, length or range,
# each is an error naming it, never a read past a vector, an undefined
# conversion or a foreign pointer taken for a stream.

batch_args <- list(x = c(1, 2, 4, 7, 11), kind = 0L, length = 1L, smooth = 1L, gaps = "skip",
                   seed = "value", empty = NULL, keep_names = FALSE, call = NULL, frame = NULL)
call_batch <- function(...) {
  a <- utils::modifyList(batch_args, list(...), keep.null = TRUE)
  .Call(zarn:::C_zarn_r_batch, a$x, a$kind, a$length, a$smooth, a$gaps, a$seed, a$empty,
        a$keep_names, a$call, a$frame)
}

test_that("zarn_r_batch takes what avg_vel() and avg_acc() pass, and refuses the rest", {
  x <- batch_args$x
  expect_identical(unname(call_batch()), unname(avg_vel(x, 1, 1, empty = NULL)))
  expect_identical(unname(call_batch(kind = 1L, empty = NA)), unname(avg_acc(x, 1, 1)))
  bad <- list(
    list(list(empty = numeric(0)), "'empty'"), list(list(empty = c(1, 2)), "'empty'"),
    list(list(empty = "-"), "'empty'"), list(list(length = NA_integer_), "'length'"),
    list(list(length = NaN), "'length'"), list(list(length = Inf), "length"),
    list(list(length = 2^40), "length"), list(list(length = 1.5), "'length'"),
    list(list(length = integer(0)), "'length'"), list(list(length = 0L), "length"),
    list(list(smooth = 0L), "smooth"), list(list(smooth = "2"), "'smooth'"),
    list(list(kind = 3L), "'kind'"), list(list(kind = NA_integer_), "'kind'"),
    list(list(kind = 0), "'kind'"), list(list(kind = NULL), "'kind'"),
    list(list(gaps = NA_character_), "'gaps'"), list(list(seed = 1), "'seed'"),
    list(list(keep_names = NA), "'keep_names'"), list(list(keep_names = logical(0)), "'keep_names'"),
    list(list(frame = list(1)), "'frame'"), list(list(x = letters), "'x'"),
    list(list(x = list(1, 2)), "'x'"), list(list(x = array(1, c(2, 2, 2))), "'x'"))
  for (case in bad) {
    expect_error(do.call(call_batch, case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})

test_that("the stream entry points refuse what velocity_stream() never passes", {
  new <- function(kind = 0L, length = 2L, smooth = 2L, gaps = "skip", seed = "value", empty = NULL)
    .Call(zarn:::C_zarn_r_stream_new, kind, length, smooth, gaps, seed, empty, NULL)
  p <- new()
  x <- c(1, 2, 4, 7)
  expect_identical(unname(.Call(zarn:::C_zarn_r_stream_update, p, x, NULL)),
                   unname(avg_vel(x, 2, 2, empty = NULL)))
  # An external pointer that is not a stream's: a native symbol's address.
  foreign <- zarn:::C_zarn_r_batch$address
  expect_identical(typeof(foreign), "externalptr")
  bad <- list(
    list(quote(new(kind = 2L)), "'kind'"), list(quote(new(length = NA_integer_)), "'length'"),
    list(quote(new(smooth = -1L)), "smooth"), list(quote(new(gaps = 1L)), "'gaps'"),
    list(quote(new(empty = numeric(0))), "'empty'"),
    list(quote(.Call(zarn:::C_zarn_r_stream_update, p, "1", NULL)), "'x'"),
    list(quote(.Call(zarn:::C_zarn_r_stream_update, new.env(), 1, NULL)), "not a zarn stream"),
    list(quote(.Call(zarn:::C_zarn_r_stream_reset, NULL)), "not a zarn stream"),
    list(quote(.Call(zarn:::C_zarn_r_stream_info, 1)), "not a zarn stream"),
    list(quote(.Call(zarn:::C_zarn_r_stream_info, foreign)), "not a zarn stream"),
    list(quote(.Call(zarn:::C_zarn_r_stream_save, foreign)), "not a zarn stream"),
    list(quote(.Call(zarn:::C_zarn_r_stream_load, 1L, NULL, NULL)), "'state'"))
  for (case in bad) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
  expect_equal(.Call(zarn:::C_zarn_r_stream_info, p)$taken, 4)
})
