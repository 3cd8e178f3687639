#' zarn: average velocity and acceleration of price series
#'
#' [avg_vel()] and [avg_acc()] compute the two indicators of the zarn
#' library over vectors, matrices, data frames, `ts`, `zoo` and `xts`
#' objects; [velocity_stream()] and [acceleration_stream()] compute them
#' one bar at a time with the same bits, from the zarn engine, which the
#' package compiles from the library's sources it carries.
#'
#' @keywords internal
#' @useDynLib zarn, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
