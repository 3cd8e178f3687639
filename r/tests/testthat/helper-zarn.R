# Files of the checkout the package was built from: the golden digests and
# the S&P 500 closes beside it. ZARN_CHECKOUT names its top folder
# (scripts/test.d/55-r sets it); without it the tests that need them skip.
checkout_file <- function(...) {
  top <- Sys.getenv("ZARN_CHECKOUT")
  if (!nzchar(top)) skip("ZARN_CHECKOUT (the top of a zarn checkout) is not set")
  path <- file.path(top, ...)
  if (!file.exists(path)) stop("missing ", path)
  path
}

sp500_closes <- function() {
  utils::read.csv(checkout_file("..", "shared", "data", "sp500-2000.csv"))$close
}

# The golden digests' rows the R functions take (length >= 1, smooth >= 1).
golden_digests <- function() {
  golden <- utils::read.csv(checkout_file("tests", "data", "sp500_digests.csv"),
                            colClasses = c("integer", "integer", "character", "character"))
  golden[golden$length >= 1 & golden$smooth >= 1, ]
}

# The binary32 bit patterns of doubles (each rounded by a C cast), as the
# little-endian bytes of each, one column per series; every NaN as
# 0x7FC00000.
float_bytes <- function(values) {
  bytes <- as.integer(writeBin(as.double(values), raw(), size = 4L, endian = "little"))
  bytes <- matrix(bytes, nrow = 4L)
  bytes[, is.nan(values)] <- c(0x00L, 0x00L, 0xC0L, 0x7FL)
  as.vector(bytes)
}

# FNV-1a 64 of each column of a matrix of bytes, as 16 lower-case hex
# digits. The hash is kept in four 16-bit limbs (doubles hold their
# products exactly); the prime is 2^40 + 0x1B3.
fnv1a64 <- function(bytes) {
  k <- ncol(bytes)
  l0 <- rep(0x2325, k); l1 <- rep(0x8422, k); l2 <- rep(0x9CE4, k); l3 <- rep(0xCBF2, k)
  for (i in seq_len(nrow(bytes))) {
    l0 <- bitwXor(as.integer(l0), bytes[i, ])
    t0 <- l0 * 0x1B3
    t1 <- l1 * 0x1B3 + t0 %/% 65536
    t2 <- l2 * 0x1B3 + l0 * 256 + t1 %/% 65536
    t3 <- l3 * 0x1B3 + l1 * 256 + t2 %/% 65536
    l0 <- t0 %% 65536; l1 <- t1 %% 65536; l2 <- t2 %% 65536; l3 <- t3 %% 65536
  }
  sprintf("%04x%04x%04x%04x", l3, l2, l1, l0)
}

# The bits of each double as binary32, for comparing results bit for bit.
bits32 <- function(values) {
  readBin(writeBin(as.double(values), raw(), size = 4L), "integer", size = 4L,
          n = length(values))
}

# binary32 bit patterns as 8 hex digits (the stream table's and the saved
# states' spelling) to doubles, and back; NaN results are 0x7FC00000.
from_hex <- function(hex) {
  hi <- strtoi(substr(hex, 1L, 4L), 16L)
  lo <- strtoi(substr(hex, 5L, 8L), 16L)
  bytes <- as.raw(rbind(lo %% 256L, lo %/% 256L, hi %% 256L, hi %/% 256L))
  readBin(bytes, "double", n = length(hex), size = 4L, endian = "little")
}

to_hex <- function(values) {
  b <- matrix(float_bytes(values), nrow = 4L)
  sprintf("%02x%02x%02x%02x", b[4L, ], b[3L, ], b[2L, ], b[1L, ])
}
