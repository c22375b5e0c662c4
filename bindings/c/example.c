/*
 * A minimal C host that links the library directly (unlike sabrel-run, which
 * loads it at run time): sends a few statements, then shows what a failed
 * connect looks like.
 *
 * usage: sabrel-c-example SETTINGS PORT TABLE
 */
#include "sabrel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s SETTINGS PORT TABLE\n", argv[0]);
        return 2;
    }
    const int32_t port = atoi(argv[2]);
    const char* table = argv[3];
    char statement[256];

    const double handle = sbMySQL_Init();
    if (handle == 0.0 || sbMySQL_Polacz(handle, argv[1], port) == 0.0) {
        fprintf(stderr, "could not connect\n");
        return 1;
    }
    snprintf(statement, sizeof statement, "INSERT INTO %s VALUES (1, 'za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87')", table);
    sbMySQL_WyslijZapytanie(handle, statement);
    snprintf(statement, sizeof statement, "SELECT * FROM %s", table); /* rows read and dropped */
    sbMySQL_WyslijZapytanie(handle, statement);
    snprintf(statement, sizeof statement, "INSERT INTO %s VALUES (2, 'g\xC4\x99\xC5\x9Bl\xC4\x85')", table);
    sbMySQL_WyslijZapytanie(handle, statement);
    sbMySQL_Free(handle);

    /* A wrong password: 0.0, and the handle still goes to sbMySQL_Free. */
    char wrong[512];
    const char* password = strchr(strchr(argv[1], '#') + 1, '#') + 1;
    snprintf(wrong, sizeof wrong, "%.*snot-%s", (int)(password - argv[1]), argv[1], password);
    const double second = sbMySQL_Init();
    const double connected = sbMySQL_Polacz(second, wrong, port);
    sbMySQL_Free(second);
    if (connected != 0.0) {
        fprintf(stderr, "a connect with a wrong password succeeded\n");
        return 1;
    }
    printf("a failed connect returns 0.0\n");
    return 0;
}
