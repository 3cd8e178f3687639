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
