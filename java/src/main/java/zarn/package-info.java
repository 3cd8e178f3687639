/**
 * Average velocity and average acceleration of price series, exact to the
 * bit on every platform: batch calls in {@link zarn.Indicators}, one bar at a
 * time in {@link zarn.VelocityStream} and {@link zarn.AccelerationStream}.
 * The computation is the library's native engine, loaded from the jar.
 */
package zarn;
