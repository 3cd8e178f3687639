# Results and their shapes: the known answers, the golden digests, the
# rounding of R's doubles, every kind of object keeping its attributes, the
# names of the results, and both indicators at once.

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
  both <- avg_vel_acc(squares, 1, 1)
  expect_identical(both, cbind(avg_vel = avg_vel(squares, 1, 1), avg_acc = avg_acc(squares, 1, 1)))
})

test_that("results match the golden digests of the S&P 500 closes", {
  closes <- sp500_closes()
  expect_length(closes, 5105L)
  golden <- golden_digests()
  series <- function(f) {
    vapply(seq_len(nrow(golden)), function(i) {
      float_bytes(f(closes, golden$length[i], golden$smooth[i], empty = NULL))
    }, integer(4 * length(closes)))
  }
  # avg_vel_acc's two columns, from one pass.
  both <- function(k) {
    function(x, length, smooth, empty) avg_vel_acc(x, length, smooth, empty = empty)[, k]
  }
  digests <- fnv1a64(cbind(series(avg_vel), series(avg_acc), series(both(1)), series(both(2))))
  digests <- matrix(digests, ncol = 4L)
  rows <- paste0("length ", golden$length, ", smooth ", golden$smooth)
  for (k in c(1L, 3L)) {
    expect_identical(setNames(digests[, k], rows), setNames(golden$avg_vel, rows))
    expect_identical(setNames(digests[, k + 1L], rows), setNames(golden$avg_acc, rows))
  }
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
    r <- f(m, 2, 3, keep_names = TRUE)
    expect_identical(attributes(r), attributes(m))
    expect_identical(unname(r[, "a"]), f(unname(m[, "a"]), 2, 3))
    expect_identical(unname(r[, "b"]), f(unname(m[, "b"]), 2, 3))
  }
  storage.mode(m) <- "integer"
  expect_identical(avg_vel(m, 2, 3), avg_vel(m * 1, 2, 3))
  expect_identical(avg_vel(numeric(0), 2, 3), numeric(0))
  expect_identical(avg_vel(m[0, ], 2, 3, keep_names = TRUE), m[0, ] * 1)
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
      r <- f(x, 2, 3, keep_names = TRUE)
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
  r <- avg_vel(frame, 1, 1, keep_names = TRUE)
  expect_identical(names(r), names(frame))
  expect_identical(row.names(r), row.names(frame))
  expect_identical(class(r), class(frame))
  expect_identical(r$date, frame$date)
  expect_identical(r$ticker, frame$ticker)
  expect_identical(r$close, c(NA, 1, 600, 1000, 1400, 1800))
  expect_identical(r$volume, avg_vel(c(5, 7, 6, 9, 8, 10), 1, 1))
})

test_that("results are named for what was computed, or keep the input's names", {
  m <- cbind(a = 1:8, b = 8:1)
  unnamed <- unname(m)
  frame <- data.frame(date = as.Date("2024-01-01") + 0:7, close = 1:8 * 1.5, volume = 8:1)
  cases <- list(
    list(avg_vel(m[, "a", drop = FALSE], 2, 2), "avg_vel"),
    list(avg_acc(m, 1, 2), c("a.avg_acc", "b.avg_acc")),
    list(avg_vel(unnamed[, 1, drop = FALSE], 2, 2), "avg_vel"),
    list(avg_vel(unnamed, 2, 2), NULL),
    list(avg_vel(m, 2, 2, keep_names = TRUE), c("a", "b")),
    list(avg_vel(stats::ts(m), 2, 2), c("a.avg_vel", "b.avg_vel")),
    list(avg_vel(frame, 2, 2), c("date", "close.avg_vel", "volume.avg_vel")),
    list(avg_vel(frame[, c("date", "close")], 2, 2), c("date", "avg_vel")),
    list(avg_acc(frame, 1, 2, keep_names = TRUE), names(frame)),
    list(avg_vel_acc(m, 1, 2), c("a.avg_vel", "a.avg_acc", "b.avg_vel", "b.avg_acc")),
    list(avg_vel_acc(unnamed, 1, 2), c("avg_vel.1", "avg_acc.1", "avg_vel.2", "avg_acc.2")),
    list(avg_vel_acc(frame[, c("date", "close")], 1, 2), c("date", "avg_vel", "avg_acc")))
  for (i in seq_along(cases)) {
    r <- cases[[i]][[1]]
    expect_identical(if (is.data.frame(r)) names(r) else colnames(r), cases[[i]][[2]], info = i)
  }
  # A vector's names are its bars', and so are a 1-d array's.
  expect_identical(names(avg_vel(setNames(1:4, letters[1:4]), 1, 1)), letters[1:4])
  one_d <- array(c(1, 4, 9, 16), dimnames = list(letters[1:4]))
  expect_identical(avg_vel(one_d, 1, 1), array(avg_vel(c(1, 4, 9, 16), 1, 1), dimnames = list(letters[1:4])))
  expect_identical(rownames(avg_vel_acc(one_d, 1, 1)), letters[1:4])
  expect_identical(velocity_stream(1, 1)$update(one_d), avg_vel(one_d, 1, 1))
})

test_that("merge() of closes, TTR's EMA and avg_vel reads by what each column is", {
  skip_if_not_installed("xts")
  skip_if_not_installed("TTR")
  data("ttrc", package = "TTR", envir = environment())
  close <- xts::xts(ttrc[, "Close", drop = FALSE], order.by = ttrc$Date)
  merged <- merge(close, TTR::EMA(close, 14), avg_vel(close, 14, 3), avg_vel_acc(close, 14, 3))
  expect_identical(colnames(merged), c("Close", "EMA", "avg_vel", "avg_vel.1", "avg_acc"))
  expect_identical(as.vector(merged$avg_vel), as.vector(avg_vel(as.vector(close), 14, 3)))
  expect_identical(as.vector(merged$avg_acc), as.vector(avg_acc(as.vector(close), 14, 3)))
})

test_that("avg_vel_acc gives both, as two columns of the input's kind", {
  skip_if_not_installed("xts")
  closes <- c(100, 101, NA, 103, 102, 105, 107, 106, 108, 110, 109, 111)
  times <- as.POSIXct("2024-03-01 09:30", tz = "America/New_York") + 60 * (0:11)
  two <- cbind(x = closes, y = rev(closes))
  objects <- list(
    vector = closes,
    named = setNames(closes, letters[1:12]),
    matrix = two,
    ts = stats::ts(closes, start = c(2020, 1), frequency = 12),
    mts = stats::ts(two, start = c(2020, 1), frequency = 12),
    zoo = zoo::zoo(closes, as.Date("2024-01-01") + 0:11),
    zoo_matrix = zoo::zoo(two, as.Date("2024-01-01") + 0:11),
    xts = xts::xts(two, order.by = times),
    frame = data.frame(day = as.Date("2024-01-01") + 0:11, x = closes, y = rev(closes)))
  for (name in names(objects)) {
    x <- objects[[name]]
    for (gaps in c("skip", "propagate")) {
      r <- avg_vel_acc(x, 2, 3, gaps = gaps, seed = "empty", empty = -1)
      vel <- avg_vel(x, 2, 3, gaps = gaps, seed = "empty", empty = -1, keep_names = TRUE)
      acc <- avg_acc(x, 2, 3, gaps = gaps, empty = -1, keep_names = TRUE)
      info <- paste(name, gaps)
      if (is.data.frame(x)) {
        expect_identical(r$day, x$day, info = info)
        expect_identical(r[c("x.avg_vel", "x.avg_acc", "y.avg_vel", "y.avg_acc")],
                         data.frame(x.avg_vel = vel$x, x.avg_acc = acc$x,
                                    y.avg_vel = vel$y, y.avg_acc = acc$y), info = info)
        next
      }
      vel <- as.matrix(unclass(vel))
      acc <- as.matrix(unclass(acc))
      values <- unclass(r)
      expect_identical(as.vector(values[, c(TRUE, FALSE)]), as.vector(vel), info = info)
      expect_identical(as.vector(values[, c(FALSE, TRUE)]), as.vector(acc), info = info)
      expect_identical(dim(r), c(12L, 2L * NCOL(x)), info = info)
      if (is.object(x)) {
        expect_identical(class(r)[1], if (name == "ts") "mts" else class(x)[1], info = info)
      } else {
        expect_identical(class(r), c("matrix", "array"), info = info)
      }
    }
  }
  expect_identical(rownames(avg_vel_acc(objects$named, 2, 3)), letters[1:12])
  expect_identical(stats::tsp(avg_vel_acc(objects$ts, 2, 3)), stats::tsp(objects$ts))
  r <- avg_vel_acc(objects$xts, 2, 3)
  expect_identical(zoo::index(r), zoo::index(objects$xts))
  expect_identical(xts::tzone(r), "America/New_York")
  expect_identical(zoo::index(avg_vel_acc(objects$zoo, 2, 3)), zoo::index(objects$zoo))
})
