-- Gaps: NULL and NaN prices under each policy, in the window functions,
-- the arrays and the aggregates.
CREATE TABLE gappy (ticker text, day integer, price real);
INSERT INTO gappy VALUES ('A', 1, 0), ('A', 2, 1), ('A', 3, NULL), ('A', 4, 4), ('A', 5, 'NaN'),
                         ('A', 6, 9), ('A', 7, 16), ('B', 1, NULL), ('B', 2, 2), ('B', 3, 3), ('B', 4, 5);
-- skip: A's bars with a price are the squares 0, 1, 4, 9, 16, computed as
-- if the gaps were not there; gap rows get NULL. propagate: the library
-- on NaN, which every later bar looks back on.
SELECT ticker, day, price,
       zarn_avg_vel(price, 1, 1) OVER w AS vel_skip,
       zarn_avg_vel(price, 1, 1, 'propagate') OVER w AS vel_propagate,
       zarn_avg_acc(price, 1, 1) OVER w AS acc_skip,
       zarn_avg_acc(price, 1, 1, 'propagate') OVER w AS acc_propagate
FROM gappy WINDOW w AS (PARTITION BY ticker ORDER BY day)
ORDER BY ticker, day;
-- The arrays and the aggregates give the same.
SELECT ticker, p.gaps,
       zarn_avg_vel(array_agg(price ORDER BY day), 1, 1, p.gaps) AS vel_array,
       zarn_avg_vel_agg(price, 1, 1, p.gaps ORDER BY day) AS vel_agg,
       zarn_avg_acc(array_agg(price ORDER BY day), 1, 1, p.gaps) AS acc_array,
       zarn_avg_acc_agg(price, 1, 1, p.gaps ORDER BY day) AS acc_agg
FROM gappy, (VALUES ('skip'), ('propagate')) p(gaps)
GROUP BY ticker, p.gaps ORDER BY ticker, p.gaps;
-- error: the first gap, by its position.
SELECT zarn_avg_vel(price, 1, 1, 'error') OVER (PARTITION BY ticker ORDER BY day) FROM gappy;
SELECT zarn_avg_acc(array_agg(price ORDER BY day), 1, 1, 'error') FROM gappy WHERE ticker = 'A';
SELECT zarn_avg_vel('[0:3]={1,2,NaN,4}'::real[], 1, 1, 'error');
SELECT zarn_avg_vel_agg(price, 1, 1, 'error' ORDER BY day) FROM gappy WHERE ticker = 'B';
-- Without a gap, error and propagate are the plain call.
SELECT zarn_avg_vel(price, 1, 1, 'error') OVER w AS vel_error, zarn_avg_acc(price, 1, 1, 'error') OVER w AS acc_error
FROM gappy WHERE price IS NOT NULL AND NOT price = 'NaN' AND ticker = 'B'
WINDOW w AS (ORDER BY day);

-- The S&P closes with every seventh bar missing: under skip the bars with
-- a price get the array function's bits over the closes without the gaps.
CREATE TABLE holed AS
  SELECT day, CASE WHEN bar % 7 = 3 THEN NULL ELSE close END AS price FROM sp500;
SELECT zarn_test_digest(array_agg(vel ORDER BY day) FILTER (WHERE price IS NOT NULL))
         = (SELECT zarn_test_digest(zarn_avg_vel(array_agg(price ORDER BY day), 14, 5)) FROM holed WHERE price IS NOT NULL) AS vel_kept_bars,
       zarn_test_digest(array_agg(acc ORDER BY day) FILTER (WHERE price IS NOT NULL))
         = (SELECT zarn_test_digest(zarn_avg_acc(array_agg(price ORDER BY day), 14, 5)) FROM holed WHERE price IS NOT NULL) AS acc_kept_bars,
       bool_and(vel IS NULL AND acc IS NULL) FILTER (WHERE price IS NULL) AS gap_bars_empty,
       bool_and(vel_propagate = 'NaN') FILTER (WHERE day >= (SELECT min(day) FROM holed WHERE price IS NULL)) AS propagated_nan_after_first_gap
FROM (SELECT day, price, zarn_avg_vel(price, 14, 5) OVER w AS vel, zarn_avg_acc(price, 14, 5) OVER w AS acc,
             zarn_avg_vel(price, 14, 5, 'propagate') OVER w AS vel_propagate
      FROM holed WINDOW w AS (ORDER BY day)) s;
