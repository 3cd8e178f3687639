#' zarn: average velocity and acceleration of price series
#'
#' [avg_vel()] and [avg_acc()] compute the two indicators of the zarn
#' library over vectors, matrices, data frames, `ts`, `zoo` and `xts`
#' objects; [velocity_stream()] and [acceleration_stream()] compute them
#' one bar at a time with the same bits. The package calls the installed
#' library (found with pkg-config when the package is installed).
#'
#' @keywords internal
#' @useDynLib zarn, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
