// A library that looks like Sabrel but lacks sbMySQL_WyslijZapytanie, for
// checking that sabrel-run refuses it before it connects.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) double sbMySQL_Init(void) {
    return 1.0;
}
__attribute__((visibility("default"))) double sbMySQL_Polacz(double, char*, std::int32_t) {
    return 1.0;
}
__attribute__((visibility("default"))) double sbMySQL_Free(double) {
    return 0.0;
}
}
