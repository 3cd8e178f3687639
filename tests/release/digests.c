/* A consumer of an installed Zarn (the .deb, a Windows zip): the golden
 * digests of the S&P 500 closes through the two functions of zarn.h.
 * Usage: digests <sp500-2000.csv> <sp500_digests.csv>
 * Prints "N passed, M failed" (settings whose digests agree, or not). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zarn.h>

#define MAX_BARS 20000

static float closes[MAX_BARS], out[MAX_BARS];

/* FNV-1a 64 over the little-endian bytes of the values. */
static unsigned long long digest(const float *v, int n) {
    unsigned long long h = 0xCBF29CE484222325ULL;
    int i, b;
    for (i = 0; i < n; i++) {
        unsigned int bits;
        memcpy(&bits, &v[i], sizeof bits);
        for (b = 0; b < 4; b++) {
            h ^= (bits >> (8 * b)) & 0xFFu;
            h *= 0x100000001B3ULL;
        }
    }
    return h;
}

int main(int argc, char **argv) {
    char line[512];
    int n = 0, passed = 0, failed = 0;
    FILE *f;
    if (argc != 3) {
        fprintf(stderr, "usage: digests <sp500-2000.csv> <sp500_digests.csv>\n");
        return 2;
    }
    if (!(f = fopen(argv[1], "r"))) {
        perror(argv[1]);
        return 2;
    }
    fgets(line, sizeof line, f); /* date,open,high,low,close,... */
    while (n < MAX_BARS && fgets(line, sizeof line, f)) {
        char *p = line;
        int column;
        for (column = 0; column < 4 && p; column++) p = strchr(p, ',') ? strchr(p, ',') + 1 : NULL;
        if (p) closes[n++] = (float)strtod(p, NULL);
    }
    fclose(f);
    if (!(f = fopen(argv[2], "r"))) {
        perror(argv[2]);
        return 2;
    }
    fgets(line, sizeof line, f); /* length,smooth,avg_vel,avg_acc */
    while (fgets(line, sizeof line, f)) {
        int length, smooth;
        char vel[17], acc[17], got_vel[17], got_acc[17];
        if (sscanf(line, "%d,%d,%16[0-9a-f],%16[0-9a-f]", &length, &smooth, vel, acc) != 4) continue;
        Zarn_Avg_Vel(closes, length, smooth, n, out);
        sprintf(got_vel, "%016llx", digest(out, n));
        Zarn_Avg_Acc(closes, length, smooth, n, out);
        sprintf(got_acc, "%016llx", digest(out, n));
        if (strcmp(vel, got_vel) == 0 && strcmp(acc, got_acc) == 0) {
            passed++;
        } else {
            failed++;
            printf("length %d smooth %d: %s %s, want %s %s\n", length, smooth, got_vel, got_acc, vel, acc);
        }
    }
    fclose(f);
    printf("%d passed, %d failed\n", passed, failed);
    return failed || !passed;
}
