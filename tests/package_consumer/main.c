/* Makes and frees a connection object through an installed Sabrel: no server
 * needed; a port out of range fails before any connect. */
#include <sabrel.h>

#include <stdio.h>

int main(void) {
    char settings[] = "127.0.0.1#nobody";
    const double handle = sbMySQL_Init();
    const double connected = sbMySQL_Polacz(handle, settings, 70000);
    const double freed = sbMySQL_Free(handle);
    if (handle < 1.0 || connected != 0.0 || freed != 0.0) {
        fprintf(stderr, "unexpected: handle %f, connect %f, free %f\n", handle, connected, freed);
        return 1;
    }
    puts("consumer: Sabrel linked and called");
    return 0;
}
