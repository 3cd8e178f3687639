-- Window functions partitioned by ticker, and the ORDER BY aggregates,
-- against the golden digests and the array functions.
-- Three tickers, rows interleaved by day: SPX the S&P closes, REV the same
-- closes in reverse order, TAIL the last 700 closes halved.
CREATE TABLE bars AS
  SELECT 'SPX' AS ticker, day, close, close_double, close_numeric FROM sp500
  UNION ALL
  SELECT 'REV', a.day, b.close, b.close_double, b.close_numeric
  FROM sp500 a JOIN sp500 b ON b.bar = (SELECT count(*) FROM sp500) + 1 - a.bar
  UNION ALL
  SELECT 'TAIL', day, close / 2, close_double / 2, close_numeric / 2
  FROM sp500 WHERE bar > (SELECT count(*) FROM sp500) - 700
  ORDER BY day, ticker;

-- Every golden row, from the SPX partition of the window over all three;
-- the rows listed differ.
SELECT g.length, g.smooth
FROM golden g,
  LATERAL (SELECT zarn_test_digest(array_agg(vel ORDER BY day) FILTER (WHERE ticker = 'SPX')) AS vel,
                  zarn_test_digest(array_agg(acc ORDER BY day) FILTER (WHERE ticker = 'SPX')) AS acc
           FROM (SELECT ticker, day,
                        zarn_avg_vel(close, g.length, g.smooth) OVER w AS vel,
                        zarn_avg_acc(close, g.length, g.smooth) OVER w AS acc
                 FROM bars WINDOW w AS (PARTITION BY ticker ORDER BY day)) s) d
WHERE d.vel IS DISTINCT FROM g.avg_vel OR d.acc IS DISTINCT FROM g.avg_acc;

-- Each ticker's window against the array function over its closes, from
-- each input type; the rows listed differ.
CREATE TABLE cases (length integer, smooth integer);
INSERT INTO cases VALUES (1, 1), (3, 3), (14, 5), (50, 30), (1000, 3);
CREATE TABLE per_ticker AS
  SELECT c.length, c.smooth, w.ticker,
         zarn_test_digest(array_agg(w.vel ORDER BY w.day)) AS vel,
         zarn_test_digest(array_agg(w.acc ORDER BY w.day)) AS acc,
         zarn_test_digest(array_agg(w.vel_double ORDER BY w.day)) AS vel_double,
         zarn_test_digest(array_agg(w.acc_numeric ORDER BY w.day)) AS acc_numeric,
         zarn_test_digest(zarn_avg_vel(array_agg(w.close ORDER BY w.day), c.length, c.smooth)) AS array_vel,
         zarn_test_digest(zarn_avg_acc(array_agg(w.close ORDER BY w.day), c.length, c.smooth)) AS array_acc
  FROM cases c,
    LATERAL (SELECT ticker, day, close,
                    zarn_avg_vel(close, c.length, c.smooth) OVER w AS vel,
                    zarn_avg_acc(close, c.length, c.smooth) OVER w AS acc,
                    zarn_avg_vel(close_double, c.length, c.smooth) OVER w AS vel_double,
                    zarn_avg_acc(close_numeric, c.length, c.smooth) OVER w AS acc_numeric
             FROM bars WINDOW w AS (PARTITION BY ticker ORDER BY day)) w
  GROUP BY c.length, c.smooth, w.ticker;
SELECT count(DISTINCT ticker) AS tickers, count(*) AS checked FROM per_ticker;
SELECT length, smooth, ticker FROM per_ticker
WHERE vel IS DISTINCT FROM array_vel OR vel_double IS DISTINCT FROM array_vel
   OR acc IS DISTINCT FROM array_acc OR acc_numeric IS DISTINCT FROM array_acc;

-- The aggregates: every golden row for SPX, and each ticker against the
-- array function; the rows listed differ.
SELECT g.length, g.smooth
FROM golden g,
  LATERAL (SELECT zarn_test_digest(zarn_avg_vel_agg(close, g.length, g.smooth ORDER BY day)) AS vel,
                  zarn_test_digest(zarn_avg_acc_agg(close, g.length, g.smooth ORDER BY day)) AS acc
           FROM bars WHERE ticker = 'SPX') d
WHERE d.vel IS DISTINCT FROM g.avg_vel OR d.acc IS DISTINCT FROM g.avg_acc;
SELECT ticker
FROM bars GROUP BY ticker
HAVING zarn_test_digest(zarn_avg_vel_agg(close, 14, 5 ORDER BY day))
         IS DISTINCT FROM zarn_test_digest(zarn_avg_vel(array_agg(close ORDER BY day), 14, 5))
    OR zarn_test_digest(zarn_avg_acc_agg(close_numeric, 14, 5 ORDER BY day))
         IS DISTINCT FROM zarn_test_digest(zarn_avg_acc(array_agg(close ORDER BY day), 14, 5))
    OR zarn_test_digest(zarn_avg_vel_agg(close_double, 14, 5, 'skip', 'empty' ORDER BY day))
         IS DISTINCT FROM zarn_test_digest(zarn_avg_vel(array_agg(close ORDER BY day), 14, 5, seed => 'empty'));

-- The worked example in two partitions, with rows out of order in the
-- table and the seed shown or not.
CREATE TABLE squares (ticker text, bar integer, price real);
INSERT INTO squares VALUES ('B', 3, 9), ('A', 2, 4), ('B', 1, 1), ('A', 0, 0), ('B', 0, 0), ('A', 5, 25),
                           ('A', 1, 1), ('B', 2, 4), ('A', 4, 16), ('A', 3, 9);
SELECT ticker, bar, price,
       zarn_avg_vel(price, 1, 1) OVER w AS vel,
       zarn_avg_vel(price, 1, 1, seed => 'empty') OVER w AS vel_seed_empty,
       zarn_avg_acc(price, 1, 1) OVER w AS acc
FROM squares WINDOW w AS (PARTITION BY ticker ORDER BY bar)
ORDER BY ticker, bar;
-- The frames that give each row the rows from its partition's first: the
-- default (with or without its words) and ROWS UNBOUNDED PRECEDING.
SELECT ticker, bar,
       zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar ROWS UNBOUNDED PRECEDING) AS rows_unbounded,
       zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar
                                       ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS rows_between,
       zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar
                                       RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS range_between
FROM squares ORDER BY ticker, bar;
-- Any other frame is refused, whatever the partition's rows.
SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM squares;
SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar ROWS BETWEEN 100 PRECEDING AND CURRENT ROW) FROM squares;
SELECT zarn_avg_acc(price, 1, 1) OVER (ORDER BY bar ROWS BETWEEN UNBOUNDED PRECEDING AND 1 FOLLOWING EXCLUDE CURRENT ROW) FROM squares;
SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM squares;
SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar GROUPS UNBOUNDED PRECEDING) FROM squares;
SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar ROWS UNBOUNDED PRECEDING EXCLUDE TIES) FROM squares;
-- Two rows with the same ORDER BY value in a partition: their order, and so
-- the series, would not be defined. The error names the partition and the
-- value; a window without ORDER BY makes every row a peer.
INSERT INTO squares VALUES ('B', 2, 5);
SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY bar) FROM squares;
SELECT zarn_avg_acc(price, 1, 1) OVER (PARTITION BY ticker, bar > 0 ORDER BY bar, price > 10) FROM squares;
SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker) FROM squares WHERE bar < 2;
DELETE FROM squares WHERE ticker = 'B' AND bar = 2 AND price = 5;
-- Prices of an integer type, and a bigint Length.
SELECT bar, zarn_avg_vel(price::integer, 1::bigint, 1) OVER w AS from_integer,
       zarn_avg_acc(price::bigint, 1, 1::bigint) OVER w AS from_bigint
FROM squares WHERE ticker = 'A' WINDOW w AS (ORDER BY bar) ORDER BY bar;
-- A look-back longer than any partition: no row has a value, and the
-- stream is never made for it (its memory would grow with the length).
SELECT count(*) AS rows, count(v) AS with_value
FROM (SELECT zarn_avg_acc(close, 1073741823, 3) OVER (PARTITION BY ticker ORDER BY day) AS v FROM bars) s;
