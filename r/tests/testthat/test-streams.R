# Streams against the batch functions and the shared stream table, bit for
# bit; previews, saved states, and a stream's life across processes.

feed <- function(stream, x, chunk) {
  unlist(lapply(split(x, ceiling(seq_along(x) / chunk)), stream$update), use.names = FALSE)
}

test_that("streams give the batch's bits on the S&P 500 closes", {
  closes <- sp500_closes()
  for (case in list(c(1, 1, 1), c(3, 2, 5105), c(14, 3, 97), c(50, 30, 1000))) {
    len <- case[1]; smooth <- case[2]; chunk <- case[3]
    info <- sprintf("length %d, smooth %d", len, smooth)
    expect_identical(feed(velocity_stream(len, smooth), closes, chunk),
                     avg_vel(closes, len, smooth), info = info)
    expect_identical(feed(acceleration_stream(len, smooth), closes, chunk),
                     avg_acc(closes, len, smooth), info = info)
  }
  expect_identical(feed(velocity_stream(5, 3, seed = "empty", empty = NULL), closes, 1),
                   avg_vel(closes, 5, 3, seed = "empty", empty = NULL))
})

test_that("every row of the shared stream table gives its bits", {
  table <- utils::read.csv(checkout_file("tests", "data", "streams.csv"),
                           colClasses = "character", na.strings = character())
  expect_identical(names(table),
                   c("case", "kind", "length", "smooth", "gaps", "seed", "op", "input", "expected"))
  s <- NULL
  got <- character(nrow(table))
  for (i in seq_len(nrow(table))) {
    row <- table[i, ]
    switch(row$op,
      new = {
        s <- if (row$kind == "velocity") {
          velocity_stream(as.integer(row$length), as.integer(row$smooth), gaps = row$gaps,
                          seed = row$seed, empty = NULL)
        } else {
          acceleration_stream(as.integer(row$length), as.integer(row$smooth), gaps = row$gaps,
                              empty = NULL)
        }
      },
      roundtrip = s <- load_stream(s$save(), empty = NULL),
      reset = s$reset(),
      update = ,
      preview = {
        f <- if (row$op == "update") s$update else s$preview
        got[i] <- tryCatch(to_hex(f(from_hex(row$input))),
                           zarn_gap_error = function(e) "gap")
      },
      stop("unknown op ", row$op))
  }
  values <- table$op %in% c("update", "preview")
  where <- sprintf("case %s, row %d: %s %s", table$case, seq_len(nrow(table)) + 1L,
                   table$op, table$input)
  expect_identical(setNames(got[values], where[values]),
                   setNames(table$expected[values], where[values]))
  expect_true(all(c("new", "roundtrip", "reset", "preview") %in% table$op))
})

test_that("the saved states of the engine load and go on with the batch's bits", {
  folder <- checkout_file("tests", "data", "saved_states")
  following <- utils::read.csv(file.path(folder, "next.csv"), colClasses = "character")
  for (name in unique(following$file)) {
    path <- file.path(folder, name)
    bytes <- readBin(path, raw(), file.size(path))
    s <- load_stream(bytes, empty = NULL)
    # The same bytes back: one format, whichever binding saves.
    expect_identical(s$save(), bytes, info = name)
    rows <- following[following$file == name, ]
    expect_identical(to_hex(s$update(from_hex(rows$input))), rows$expected, info = name)
  }
  expect_setequal(unique(following$file), c("velocity.bin", "acceleration.bin"))
})

test_that("a saved state loads into a stream that goes on as the saved one", {
  x <- c(5, 7, 6, NA, 9, 8, 10, 12, 11, 13, 15, 14, 16)
  for (make in list(function() velocity_stream(3, 2, seed = "empty", empty = -1),
                    function() acceleration_stream(2, 3, gaps = "propagate"))) {
    s <- make()
    s$update(x[1:7])
    t <- load_stream(s$save(), empty = if (s$kind == "velocity") -1 else NA)
    for (field in c("kind", "length", "smooth", "gaps", "seed"))
      expect_identical(t[[field]], s[[field]])
    expect_identical(t$bars(), s$bars())
    expect_identical(t$update(x[8:13]), s$update(x[8:13]))
    # Through serialize() as a plain raw vector.
    u <- load_stream(unserialize(serialize(s$save(), NULL)))
    expect_identical(u$save(), s$save())
  }
  # A loaded stream's bars without a value get the empty of the load.
  s <- velocity_stream(4, 2)
  s$update(1:2)
  expect_identical(load_stream(s$save(), empty = 0)$update(3:6), avg_vel(1:6, 4, 2, empty = 0)[3:6])
})

test_that("bytes that are not a saved state are refused with a state error", {
  s <- acceleration_stream(3, 2)
  s$update(c(10, 11, 13, 12, 15, 16, 18, 17, 19))
  bytes <- s$save()
  altered <- bytes
  altered[70] <- xor(altered[70], as.raw(1))
  bad <- list(truncated = bytes[-length(bytes)], altered = altered, foreign = charToRaw("not a state"),
              empty = raw(0))
  for (name in names(bad)) {
    expect_error(load_stream(bad[[name]]), class = "zarn_state_error", info = name)
  }
  expect_error(load_stream("ZARNSTRM"), "'state' must be a raw vector")
})

test_that("a preview is the next update's value and changes nothing", {
  x <- c(100, 101, 103, 102, 105, 107, 106, 108, 110, 109)
  for (s in list(velocity_stream(3, 2), acceleration_stream(2, 2))) {
    early <- s$preview(99)  # no value yet
    expect_identical(early, NA_real_)
    s$update(x[1:7])
    candidates <- c(108, 90, NA, 111)
    ahead <- s$preview(candidates)
    expect_identical(s$bars(), 7)
    for (j in seq_along(candidates)) {
      t <- s$copy()
      expect_identical(ahead[j], t$update(candidates[j]), info = j)
    }
    expect_identical(s$update(x[8:10]), if (s$kind == "velocity") avg_vel(x, 3, 2)[8:10]
                                        else avg_acc(x, 2, 2)[8:10])
  }
  e <- velocity_stream(2, 2, gaps = "error")
  expect_error(e$preview(c(1, NaN)), "value 2 of 'x'", class = "zarn_gap_error")
})

test_that("update() gives the values with the input's index and class", {
  skip_if_not_installed("xts")
  closes <- c(100, 101, 103, 102, 105, 107, 106, 108)
  x <- xts::xts(cbind(Close = closes), order.by = as.Date("2024-01-01") + 0:7)
  s <- velocity_stream(2, 2)
  first <- s$update(x[1:5])
  rest <- s$update(x[6:8])
  expect_s3_class(rest, "xts")
  expect_identical(zoo::index(rest), zoo::index(x[6:8]))
  expect_identical(colnames(rest), "avg_vel")
  expect_identical(rbind(first, rest), avg_vel(x, 2, 2))
  z <- zoo::zoo(closes, as.Date("2024-01-01") + 0:7)
  expect_identical(velocity_stream(2, 2)$update(z), avg_vel(z, 2, 2))
  series <- stats::ts(closes, start = c(2020, 1), frequency = 12)
  expect_identical(acceleration_stream(1, 2)$update(series), avg_acc(series, 1, 2))
  named <- setNames(closes, letters[1:8])
  expect_identical(velocity_stream(2, 2)$update(named), avg_vel(named, 2, 2))
})

test_that("streams treat gaps as the batch does", {
  x <- c(NA, 10, 11, NaN, 13, 12, NA, 15, 16, 18, 17, 19, 21, 20, 23, 22)
  for (gaps in c("skip", "propagate")) {
    v <- velocity_stream(2, 3, gaps = gaps)
    a <- acceleration_stream(2, 3, gaps = gaps)
    expect_identical(v$update(x), avg_vel(x, 2, 3, gaps = gaps), info = gaps)
    expect_identical(vapply(x, a$update, numeric(1)), avg_acc(x, 2, 3, gaps = gaps),
                     info = gaps)
  }
  s <- velocity_stream(2, 3, gaps = "skip")
  s$update(x)
  expect_identical(s$bars(), 13)
})

test_that("a gap under gaps = 'error' is refused before any value enters", {
  s <- acceleration_stream(1, 1, gaps = "error")
  s$update(c(1, 2))
  e <- tryCatch(s$update(c(3, 4, NA, 6)), error = identity)
  expect_s3_class(e, "zarn_gap_error")
  expect_match(conditionMessage(e), "bar 5 of the stream (value 3 of 'x')", fixed = TRUE)
  expect_identical(e$bar, 5)
  expect_identical(conditionCall(e), quote(s$update(c(3, 4, NA, 6))))
  expect_identical(s$bars(), 2)
  expect_identical(s$update(c(3, 4, 5, 6)), avg_acc(1:6, 1, 1)[3:6])
})

test_that("reset starts again; copy is independent; a stream does not survive serialization", {
  x <- c(5, 7, 6, 9, 8, 10, 12, 11)
  s <- velocity_stream(2, 2)
  first <- s$update(x)
  s$reset()
  expect_identical(s$bars(), 0)
  expect_identical(s$update(x), first)
  early <- velocity_stream(5, 2)
  early$update(1:3)
  twin <- early$copy()
  early$reset()
  expect_identical(early$update(x), avg_vel(x, 5, 2))
  expect_identical(twin$update(4:9), avg_vel(1:9, 5, 2)[4:9])
  expect_output(print(s), "velocity stream: length 2, smooth 2, gaps \"skip\", seed \"value\"; 8 bars")
  loaded <- unserialize(serialize(s, NULL))
  expect_error(loaded$update(1), "no longer exists")
  expect_error(loaded$save(), "load_stream")
  expect_error(s$length <- 3)
})

test_that("a forked worker feeds its own copy of a stream", {
  skip_on_os("windows")
  x <- c(5, 7, 6, 9, 8, 10, 12, 11, 13, 15)
  s <- velocity_stream(3, 2)
  s$update(x[1:5])
  job <- parallel::mcparallel(s$update(x[6:10]))
  child <- parallel::mccollect(job)[[1]]
  expect_identical(s$bars(), 5)
  expect_identical(s$update(x[6:10]), child)
})

test_that("a stream of the longest look-back costs only the bars fed (2 GB address space)", {
  skip_on_os("windows")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(zarn)",
    "v <- velocity_stream(2^30 - 1, 1)",
    "a <- acceleration_stream(2^30 - 1, 1)",
    "stopifnot(all(is.na(v$update(1:1000))), all(is.na(a$update(1:1000))), a$bars() == 1000)",
    "state <- a$save()",
    "rm(v, a); invisible(gc())",
    "cat('fed', length(state), '\\n')"), script)
  command <- sprintf("ulimit -v 2097152 && R_LIBS=%s exec %s --vanilla %s",
                     shQuote(paste(.libPaths(), collapse = .Platform$path.sep)),
                     shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script))
  out <- suppressWarnings(system2("sh", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE))
  expect_null(attr(out, "status"))
  # The state holds the 1,000 values fed (4 bytes each) and 76 bytes besides.
  expect_match(paste(out, collapse = "\n"), "fed 4076")
})
