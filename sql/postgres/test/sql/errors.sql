-- Bad arguments: each call fails with a message naming the argument.
SELECT zarn_avg_vel('{1,2,3}'::real[], 0, 3);
SELECT zarn_avg_acc('{1,2,3}'::real[], -1, 3);
SELECT zarn_avg_vel('{1,2,3}'::real[], 1073741824, 3);
SELECT zarn_avg_vel('{1,2,3}'::real[], 2, 0);
SELECT zarn_avg_vel('{1,2,3}'::real[], NULL, 3);
SELECT zarn_avg_acc('{1,2,3}'::real[], 2, 3, NULL);
SELECT zarn_avg_vel('{1,2,3}'::real[], 2, 3, 'Skip');
SELECT zarn_avg_vel('{1,2,3}'::real[], 2, 3, seed => 'none');
SELECT zarn_avg_vel('{{1,2},{3,4}}'::real[], 1, 1);
SELECT zarn_avg_vel(price, 0, 1) OVER (ORDER BY day) FROM gappy;
SELECT zarn_avg_acc(price, 1, NULL) OVER (ORDER BY day) FROM gappy;
SELECT zarn_avg_vel(price, 1, 1, 'sometimes') OVER (ORDER BY day) FROM gappy;
SELECT zarn_avg_vel_agg(price, 1, -5 ORDER BY day) FROM gappy;
SELECT zarn_avg_acc_agg(price, 1, 1, 'never' ORDER BY day) FROM gappy;
-- The arguments after the price belong to the whole series.
SELECT zarn_avg_vel(price, day, 1) OVER (PARTITION BY ticker ORDER BY day) FROM gappy;
SELECT zarn_avg_vel_agg(price, 1, day ORDER BY day) FROM gappy GROUP BY ticker;
-- A bigint Length or Smooth beyond the library's range.
SELECT zarn_avg_vel('{1,2,3}'::int[], 1099511627776, 3);
SELECT zarn_avg_acc('{1,2,3}'::bigint[], 2, 4294967296);
-- A long array call, and an aggregate's final function, stop at the
-- statement timeout (each would run for minutes at this Length).
SET statement_timeout = '2s';
SELECT zarn_avg_vel(array_agg((100 + g % 7)::real), 1000000, 3) IS NULL
FROM generate_series(1, 3000000) g;
SELECT zarn_avg_acc_agg((100 + g % 7)::real, 1000000, 3 ORDER BY g) IS NULL
FROM generate_series(1, 3000000) g;
RESET statement_timeout;
SELECT zarn_avg_vel('{0,1,4}'::real[], 1, 1) AS still_works;
