/* The README's worked example through zarn.h alone, as a C program built
 * with the flags pkg-config gives. */
#include <stdio.h>

#include <zarn.h>

int main(void) {
    const float x[6] = {0, 1, 4, 9, 16, 25};
    const float want[6] = {Empty_Value, Empty_Value, Empty_Value, 200, 200, 200};
    float acc[6];
    int j;
    Zarn_Avg_Acc(x, 1, 1, 6, acc);
    for (j = 0; j < 6; ++j) {
        if (acc[j] != want[j]) {
            printf("bar %d: %g, want %g\n", j, (double)acc[j], (double)want[j]);
            return 1;
        }
    }
    puts("consumer ok");
    return 0;
}
