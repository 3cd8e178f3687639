-- A backend whose floating-point mode a module linked with -Ofast set to
-- flush-to-zero and denormals-are-zero (its start-up code does so when it is
-- loaded): the arrays, the windows and the aggregates still give the
-- library's bits. The mode is this session's backend's alone.
\getenv fastmath_library ZARN_TEST_FASTMATH_LIBRARY
-- Subnormal prices, which flushing would change, as each input type.
CREATE TEMP TABLE tiny AS
  SELECT j, (j % 5)::real * '3e-39'::real AS r, (j % 5) * '3e-39'::double precision AS d,
         (j % 5) * '3e-39'::numeric AS n
  FROM generate_series(0, 399) AS j;
CREATE TEMP VIEW tiny_digests AS
  SELECT what, digest
  FROM (SELECT array_agg(r ORDER BY j) AS r, array_agg(d ORDER BY j) AS d,
               array_agg(n ORDER BY j) AS n FROM tiny) a,
    LATERAL (VALUES ('vel real[]', zarn_test_digest(zarn_avg_vel(a.r, 4, 3))),
                    ('acc real[]', zarn_test_digest(zarn_avg_acc(a.r, 4, 3))),
                    ('vel double precision[]', zarn_test_digest(zarn_avg_vel(a.d, 4, 3))),
                    ('acc double precision[]', zarn_test_digest(zarn_avg_acc(a.d, 4, 3))),
                    ('vel numeric[]', zarn_test_digest(zarn_avg_vel(a.n, 4, 3))),
                    ('acc numeric[]', zarn_test_digest(zarn_avg_acc(a.n, 4, 3))),
                    ('vel aggregate', (SELECT zarn_test_digest(zarn_avg_vel_agg(r, 4, 3 ORDER BY j)) FROM tiny)),
                    ('acc aggregate', (SELECT zarn_test_digest(zarn_avg_acc_agg(r, 4, 3 ORDER BY j)) FROM tiny)),
                    ('vel window real', (SELECT zarn_test_digest(array_agg(v ORDER BY j)) FROM
                      (SELECT j, zarn_avg_vel(r, 4, 3) OVER (ORDER BY j) AS v FROM tiny) w)),
                    ('acc window double precision', (SELECT zarn_test_digest(array_agg(v ORDER BY j)) FROM
                      (SELECT j, zarn_avg_acc(d, 4, 3) OVER (ORDER BY j) AS v FROM tiny) w)))
      AS t(what, digest);
-- Their results in the default mode, before the module is loaded.
CREATE TEMP TABLE tiny_default AS SELECT * FROM tiny_digests;

LOAD :'fastmath_library';
CREATE FUNCTION pg_temp.mxcsr() RETURNS integer
  AS :'fastmath_library', 'zarn_test_mxcsr' LANGUAGE C;
CREATE FUNCTION pg_temp.set_ftz() RETURNS void
  AS :'fastmath_library', 'zarn_test_set_ftz' LANGUAGE C;
CREATE FUNCTION pg_temp.halve(real) RETURNS real
  AS :'fastmath_library', 'zarn_test_halve' LANGUAGE C STRICT;
SELECT pg_temp.mxcsr() IS NOT NULL AS has_mxcsr \gset
\if :has_mxcsr
SELECT pg_temp.set_ftz();
-- The backend flushes now (the bits compared: = would take a subnormal for 0).
SELECT pg_temp.mxcsr() & 32832 = 32832 AS ftz_and_daz,
       zarn_test_digest(ARRAY[pg_temp.halve('2e-38')]) = zarn_test_digest(ARRAY[0::real]) AS flushes;

-- Every golden row from real[] and double precision[], the window and the
-- aggregate; the rows listed differ.
SELECT g.length, g.smooth, t.prices
FROM golden g, sp500_arrays s,
  LATERAL (VALUES ('real', zarn_avg_vel(s.r, g.length, g.smooth), zarn_avg_acc(s.r, g.length, g.smooth)),
                  ('double precision', zarn_avg_vel(s.d, g.length, g.smooth), zarn_avg_acc(s.d, g.length, g.smooth)))
    AS t(prices, vel, acc)
WHERE zarn_test_digest(t.vel) IS DISTINCT FROM g.avg_vel OR zarn_test_digest(t.acc) IS DISTINCT FROM g.avg_acc;
SELECT g.length, g.smooth
FROM golden g,
  LATERAL (SELECT zarn_test_digest(array_agg(vel ORDER BY day)) AS vel,
                  zarn_test_digest(array_agg(acc ORDER BY day)) AS acc
           FROM (SELECT day, zarn_avg_vel(close, g.length, g.smooth) OVER w AS vel,
                        zarn_avg_acc(close, g.length, g.smooth) OVER w AS acc
                 FROM sp500 WINDOW w AS (ORDER BY day)) s) d,
  LATERAL (SELECT zarn_test_digest(zarn_avg_vel_agg(close, g.length, g.smooth ORDER BY day)) AS vel,
                  zarn_test_digest(zarn_avg_acc_agg(close, g.length, g.smooth ORDER BY day)) AS acc
           FROM sp500) a
WHERE d.vel IS DISTINCT FROM g.avg_vel OR d.acc IS DISTINCT FROM g.avg_acc
   OR a.vel IS DISTINCT FROM g.avg_vel OR a.acc IS DISTINCT FROM g.avg_acc;
-- The subnormal series as in the default mode; the ones listed differ.
SELECT what FROM tiny_digests FULL JOIN tiny_default USING (what)
WHERE tiny_digests.digest IS DISTINCT FROM tiny_default.digest;
-- The backend's mode is left as it was.
SELECT pg_temp.mxcsr() & 32832 = 32832 AS still_ftz_and_daz;
\else
\echo 'skipped: the MXCSR probe is for x86'
\endif
