/* The public header compiles as C99 and gives the marker as a constant. */
#include <zarn.h>

static const float marker = Empty_Value;
static const unsigned marker_bits = Empty_Value_Bits;

/* Calls both functions through the header's declarations, from C. */
int zarn_c_header_smoke(void) {
    float in[4] = {0.0f, 1.0f, 4.0f, 9.0f};
    float vel[4], acc[4];
    Zarn_Avg_Vel(in, 1, 1, 4, vel);
    Zarn_Avg_Acc(in, 1, 1, 4, acc);
    return vel[0] == marker && vel[2] == 600.0f && acc[2] == marker && acc[3] == 200.0f &&
           marker_bits == 0x7F7FC99EU;
}
