-- Arrays: the golden digests over real[], double precision[] and numeric[],
-- the worked example and the shape of the result. This first file also
-- loads what the later ones use: the S&P 500 closes and the golden digests.
CREATE EXTENSION zarn;
\getenv sp500_csv ZARN_TEST_SP500_CSV
\getenv digests_csv ZARN_TEST_DIGESTS_CSV
\getenv digest_library ZARN_TEST_DIGEST_LIBRARY
-- FNV-1a 64 over a result's float32 bits, NULL as the library's marker.
CREATE FUNCTION zarn_test_digest(real[]) RETURNS text
  AS :'digest_library', 'zarn_test_digest' LANGUAGE C STRICT;

CREATE TABLE sp500_text (day date, open text, high text, low text, close text,
                         adjclose text, volume text);
COPY sp500_text FROM :'sp500_csv' WITH (FORMAT csv, HEADER true);
-- The close parsed from its text to each type.
CREATE TABLE sp500 AS
  SELECT row_number() OVER (ORDER BY day) AS bar, day, close::real AS close,
         close::double precision AS close_double, close::numeric AS close_numeric
  FROM sp500_text;
SELECT count(*) AS bars, min(day), max(day) FROM sp500;
CREATE TABLE golden (length integer, smooth integer, avg_vel text, avg_acc text);
COPY golden FROM :'digests_csv' WITH (FORMAT csv, HEADER true);
-- The SQL functions refuse a length or smooth below 1 (errors.sql).
DELETE FROM golden WHERE length < 1 OR smooth < 1;
SELECT count(*) AS golden_rows FROM golden;

CREATE TABLE sp500_arrays AS
  SELECT array_agg(close ORDER BY day) AS r, array_agg(close_double ORDER BY day) AS d,
         array_agg(close_numeric ORDER BY day) AS n
  FROM sp500;
-- Every golden row from each input type; the rows listed differ.
SELECT g.length, g.smooth, t.prices
FROM golden g, sp500_arrays s,
  LATERAL (VALUES ('real', zarn_avg_vel(s.r, g.length, g.smooth), zarn_avg_acc(s.r, g.length, g.smooth)),
                  ('double precision', zarn_avg_vel(s.d, g.length, g.smooth), zarn_avg_acc(s.d, g.length, g.smooth)),
                  ('numeric', zarn_avg_vel(s.n, g.length, g.smooth), zarn_avg_acc(s.n, g.length, g.smooth)))
    AS t(prices, vel, acc)
WHERE zarn_test_digest(t.vel) IS DISTINCT FROM g.avg_vel OR zarn_test_digest(t.acc) IS DISTINCT FROM g.avg_acc;

-- The worked example: slopes 1, 3, 5, 7, 9; bar 1 the unscaled seed.
SELECT zarn_avg_vel('{0,1,4,9,16,25}'::real[], 1, 1) AS vel,
       zarn_avg_acc('{0,1,4,9,16,25}'::real[], 1, 1) AS acc,
       zarn_avg_vel('{0,1,4,9,16,25}'::real[], 1, 1, seed => 'empty') AS vel_seed_empty;
-- Fewer bars than the look-back: nothing has a value.
SELECT zarn_avg_vel('{0,1}'::real[], 2, 3) AS vel, zarn_avg_acc('{0,1,4}'::real[], 1, 3) AS acc;
-- The result keeps the input's subscripts.
SELECT zarn_avg_vel('[0:5]={0,1,4,9,16,25}'::real[], 1, 1) AS from_zero;
SELECT zarn_avg_vel('{}'::real[], 1, 1) AS empty, zarn_avg_acc(NULL::real[], 1, 1) IS NULL AS null_in_null_out;
-- numeric is rounded once to real: 1 + 2^-24 + 10^-34 is just above the
-- midpoint of 1 and its successor, so it rounds up; through double it
-- would land on the midpoint and round to even, to 1.
SELECT zarn_avg_vel('{0,1.0000000596046447753906250000000001}'::numeric[], 1, 1) AS numeric_rounded_once,
       zarn_avg_vel('{0,1.0000000596046447753906250000000001}'::double precision[], 1, 1) AS through_double;
-- integer[] and bigint[] (each value rounded once to real: 2^60 + 2^36 + 1
-- rounds up to 2^60 + 2^37, through double it would be a tie and round to
-- 2^60), NULL elements as gaps, a bigint Length.
SELECT zarn_avg_vel('{1,2,4,8}'::int[], 1, 1) AS from_int4,
       zarn_avg_acc('{0,1,4,9,16,25}'::bigint[], 1::bigint, 1::bigint) AS from_int8,
       (zarn_avg_vel(ARRAY[0, 1152921573326323713]::bigint[], 1, 1))[2]::float8
         = 1152921642045800448 AS rounded_once,
       zarn_avg_vel('{0,1,NULL,4,9}'::int[], 1, 1) AS null_skipped,
       zarn_avg_vel('{0,1,NULL,4,9}'::bigint[], 1, 1, 'propagate') AS null_fed_on;
