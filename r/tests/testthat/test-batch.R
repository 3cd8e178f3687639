# Results and their shapes: the known answers, the golden digests, the
# rounding of R's doubles, and every kind of object keeping its attributes.

test_that("the worked example gives the library's known answers", {
  squares <- c(0, 1, 4, 9, 16, 25)
  expect_identical(avg_vel(squares, 1, 1), c(NA, 1, 600, 1000, 1400, 1800))
  expect_identical(avg_acc(squares, 1, 1), c(NA, NA, NA, 200, 200, 200))
  expect_identical(avg_vel(squares, 1, 1, seed = "empty"), c(NA, NA, 600, 1000, 1400, 1800))
  expect_identical(avg_vel(squares, 1, 1, empty = -1), c(-1, 1, 600, 1000, 1400, 1800))
  # The raw marker: 3.4e38 rounded to binary32, bits 0x7F7FC99E.
  raw <- avg_acc(squares, 1, 1, empty = NULL)
  expect_identical(raw[1:3], rep(3.3999999521443642e38, 3))
  expect_identical(bits32(raw[1]), 0x7F7FC99EL)
})

test_that("results match the golden digests of the S&P 500 closes", {
  closes <- sp500_closes()
  expect_length(closes, 5105L)
  golden <- utils::read.csv(checkout_file("tests", "data", "sp500_digests.csv"),
                            colClasses = c("integer", "integer", "character", "character"))
  # The R functions take length >= 1 and smooth >= 1 only.
  golden <- golden[golden$length >= 1 & golden$smooth >= 1, ]
  series <- function(f) {
    vapply(seq_len(nrow(golden)), function(i) {
      float_bytes(f(closes, golden$length[i], golden$smooth[i], empty = NULL))
    }, integer(4 * length(closes)))
  }
  digests <- fnv1a64(cbind(series(avg_vel), series(avg_acc)))
  rows <- paste0("length ", golden$length, ", smooth ", golden$smooth)
  expect_identical(setNames(digests[seq_len(nrow(golden))], rows),
                   setNames(golden$avg_vel, rows))
  expect_identical(setNames(digests[-seq_len(nrow(golden))], rows),
                   setNames(golden$avg_acc, rows))
})

test_that("each double is rounded to binary32 once, to nearest, ties to even", {
  # The seed of avg_vel(c(0, v), 1, 1) is v - 0: the input as the library saw it.
  seen <- function(v) avg_vel(c(0, v), 1, 1)[2]
  cases <- list(
    list(1 + 3 * 2^-24, 1 + 2^-22),        # a tie, to the even neighbour above
    list(1 + 2^-24, 1),                    # a tie, to the even neighbour below
    list(1 + 7 * 2^-24, 1 + 2^-21),
    list(1 + 2^-24 + 2^-50, 1 + 2^-23),    # just above a tie: up
    list(0.1, 0.100000001490116119384765625),
    list(16777217L, 16777216),             # an int, rounded as a double is
    list(1e39, Inf),
    list(-1e39, -Inf))
  for (case in cases) {
    expect_identical(seen(case[[1]]), case[[2]], info = format(case[[1]], digits = 17))
  }
})

test_that("a matrix is computed column by column and keeps its dimnames", {
  m <- matrix(c(10, 11, 13, 12, 15, 16, 18, 17,
                20, 19, 21, 24, 22, 25, 27, 26), ncol = 2,
              dimnames = list(paste0("d", 1:8), c("a", "b")))
  for (f in list(avg_vel, avg_acc)) {
    r <- f(m, 2, 3)
    expect_identical(attributes(r), attributes(m))
    expect_identical(unname(r[, "a"]), f(unname(m[, "a"]), 2, 3))
    expect_identical(unname(r[, "b"]), f(unname(m[, "b"]), 2, 3))
  }
  storage.mode(m) <- "integer"
  expect_identical(avg_vel(m, 2, 3), avg_vel(m * 1, 2, 3))
  expect_identical(avg_vel(numeric(0), 2, 3), numeric(0))
  expect_identical(avg_vel(m[0, ], 2, 3), m[0, ] * 1)
})

test_that("ts, zoo and xts objects keep their index and attributes", {
  skip_if_not_installed("xts")
  closes <- c(100, 101, 103, 102, 105, 107, 106, 108, 110, 109)
  times <- as.POSIXct("2024-03-01 09:30", tz = "America/New_York") + 60 * (0:9)
  objects <- list(
    named = setNames(closes, letters[1:10]),
    ts = stats::ts(cbind(x = closes, y = rev(closes)), start = c(2020, 1), frequency = 12),
    zoo = zoo::zoo(closes, as.Date("2024-01-01") + 0:9),
    xts = xts::xts(cbind(close = closes, open = closes - 1), order.by = times),
    xts_date = xts::xts(closes, order.by = as.Date("2024-01-01") + 0:9))
  for (name in names(objects)) {
    x <- objects[[name]]
    for (f in list(avg_vel, avg_acc)) {
      r <- f(x, 2, 3)
      expect_identical(attributes(r), attributes(x), info = name)
      expect_identical(as.vector(unclass(r))[1:10], f(closes, 2, 3), info = name)
    }
  }
  r <- avg_vel(objects$xts, 2, 3)
  expect_s3_class(r, "xts")
  expect_identical(zoo::index(r), zoo::index(objects$xts))
  expect_identical(as.numeric(zoo::index(r)), as.numeric(times))
  expect_identical(xts::tzone(r), "America/New_York")
  expect_identical(xts::tclass(r), xts::tclass(objects$xts))
})

test_that("a data frame gets a result for each numeric column and keeps the rest", {
  frame <- data.frame(date = as.Date("2024-01-01") + 0:5, ticker = "X",
                      close = c(0, 1, 4, 9, 16, 25), volume = c(5L, 7L, 6L, 9L, 8L, 10L),
                      row.names = paste0("r", 1:6))
  r <- avg_vel(frame, 1, 1)
  expect_identical(names(r), names(frame))
  expect_identical(row.names(r), row.names(frame))
  expect_identical(class(r), class(frame))
  expect_identical(r$date, frame$date)
  expect_identical(r$ticker, frame$ticker)
  expect_identical(r$close, c(NA, 1, 600, 1000, 1400, 1800))
  expect_identical(r$volume, avg_vel(c(5, 7, 6, 9, 8, 10), 1, 1))
})
