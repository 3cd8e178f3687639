# A process whose floating-point mode a module linked with -Ofast set to
# flush-to-zero and denormals-are-zero (its start-up code does so when the
# module is loaded): the package's batch calls and streams still give the
# library's bits. The mode is cleared again before the results are hashed
# (R's own conversions to binary32 would flush too) and before other tests.

# The checkout's module (tests/support/fast_math_module.c), built by R CMD
# SHLIB with -Ofast for compiling and linking into a temporary folder.
fast_math_module <- function() {
  dir <- tempfile("fastmath")
  dir.create(dir)
  source <- file.path(dir, "fastmath.c")
  file.copy(checkout_file("tests", "support", "fast_math_module.c"), source)
  library <- file.path(dir, paste0("fastmath", .Platform$dynlib.ext))
  log <- suppressWarnings(system2(file.path(R.home("bin"), "R"),
                                  c("CMD", "SHLIB", "-o", shQuote(library), shQuote(source)),
                                  env = c("PKG_CFLAGS=-Ofast", "PKG_LIBS=-Ofast"),
                                  stdout = TRUE, stderr = TRUE))
  if (!file.exists(library)) stop("R CMD SHLIB could not build the -Ofast module:\n",
                                  paste(log, collapse = "\n"))
  library
}

# f() with the module loaded and the thread in flush-to-zero and
# denormals-are-zero; the mode cleared and the module unloaded after it,
# whatever happens. Gives f()'s value and the module's probes.
with_flush_to_zero <- function(f) {
  dll <- dyn.load(fast_math_module())
  on.exit(dyn.unload(dll[["path"]]))
  call <- function(name, ...) .C(getNativeSymbolInfo(name, dll), ...)
  mxcsr <- function() call("mxcsr_at", mode = integer(1))$mode
  call("set_ftz")
  on.exit(call("clear_ftz"), add = TRUE, after = FALSE)
  probes <- list(mode = mxcsr(), halved = call("halve_bits", 2e-38, bits = integer(1))$bits)
  value <- f()
  c(probes, list(mode_after = mxcsr(), value = value))
}

test_that("a process that an -Ofast module set to flush-to-zero gets the library's bits", {
  if (!R.version$arch %in% c("x86_64", "i386", "i686")) skip("the MXCSR probe is for x86")
  closes <- sp500_closes()
  golden <- golden_digests()
  # Subnormal prices, which flushing would change, and doubles the package
  # rounds to them; their results in the default mode come first.
  tiny <- (seq(0, 399) %% 5) * 3e-39
  tiny_results <- function() {
    list(vel = avg_vel(tiny, 4, 3, empty = NULL), acc = avg_acc(tiny, 4, 3, empty = NULL),
         both = avg_vel_acc(tiny, 4, 3, empty = NULL),
         vel_stream = velocity_stream(4, 3, empty = NULL)$update(tiny),
         acc_stream = acceleration_stream(4, 3, empty = NULL)$update(tiny))
  }
  default <- tiny_results()
  each_row <- function(f) lapply(seq_len(nrow(golden)), function(i) f(golden$length[i], golden$smooth[i]))
  run <- with_flush_to_zero(function() {
    list(vel = each_row(function(l, s) avg_vel(closes, l, s, empty = NULL)),
         acc = each_row(function(l, s) avg_acc(closes, l, s, empty = NULL)),
         vel_stream = each_row(function(l, s) velocity_stream(l, s, empty = NULL)$update(closes)),
         acc_stream = each_row(function(l, s) acceleration_stream(l, s, empty = NULL)$update(closes)),
         tiny = tiny_results())
  })
  expect_identical(bitwAnd(run$mode, 0x8040L), 0x8040L)
  expect_identical(run$halved, 0L)  # the process flushes
  expect_identical(bitwAnd(run$mode_after, 0x8040L), 0x8040L)  # and the package left it so

  rows <- paste0("length ", golden$length, ", smooth ", golden$smooth)
  digests <- function(results) {
    setNames(fnv1a64(vapply(results, float_bytes, integer(4 * length(closes)))), rows)
  }
  for (k in c("vel", "vel_stream")) {
    expect_identical(digests(run$value[[k]]), setNames(golden$avg_vel, rows), info = k)
  }
  for (k in c("acc", "acc_stream")) {
    expect_identical(digests(run$value[[k]]), setNames(golden$avg_acc, rows), info = k)
  }
  expect_identical(lapply(run$value$tiny, to_hex), lapply(default, to_hex))
})
