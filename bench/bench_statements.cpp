// What the bridge costs over the client library called directly, on the same
// connection (a handle is the object's address), in alternating short blocks
// so that both sides meet the same server thread, processor and cache. The
// direct side runs once with the client library's defaults (reconnect off)
// and once with its reconnect on, which looks at the socket before each
// statement as the bridge does; a last line shows that look's cost alone.
//
// usage: sabrel_bench SETTINGS PORT [ROUNDS [CURVES_CSV]]
//   SETTINGS  "host#user#password#database" for a server the caller owns;
//             the benchmark creates and drops the table sabrel_bench there.
//   CURVES_CSV  also measure cost against statement size and rows returned,
//               and write the points there for a plot.
#include "sabrel.h"

#include <mysql.h>
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

MYSQL* object_of(double handle) {
    return reinterpret_cast<MYSQL*>(static_cast<std::uintptr_t>(handle));
}

double micros_per_call(const std::function<void()>& call, int calls) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) call();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void direct_query(MYSQL* mysql, const char* sql, bool read_results) {
    if (mysql_real_query(mysql, sql, std::strlen(sql)) != 0) {
        std::fprintf(stderr, "direct %s: %s\n", sql, mysql_error(mysql));
        std::exit(1);
    }
    if (!read_results) return;
    do {
        if (MYSQL_RES* result = mysql_use_result(mysql)) mysql_free_result(result);
    } while (mysql_next_result(mysql) == 0);
}

void set_reconnect(MYSQL* mysql, bool on) {
    const my_bool value = on;
    mysql_options(mysql, MYSQL_OPT_RECONNECT, &value);
}

// Medians: microseconds per statement of each side, and of the per-round
// ratios and differences. The difference, in microseconds, holds steadier than
// the ratio when the round trip itself moves with the server thread's core.
struct Comparison {
    double first, second, ratio, difference;
};

// Two ways of sending the same statement over the same connection, block
// after block. Each side goes first every other round, so that neither always
// inherits the other's warm or cold state.
Comparison measure(const std::function<double()>& first_block,
                   const std::function<double()>& second_block, int rounds) {
    std::vector<double> first, second, ratios, differences;
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2 == 0) {
            a = first_block();
            b = second_block();
        } else {
            b = second_block();
            a = first_block();
        }
        first.push_back(a);
        second.push_back(b);
        ratios.push_back(a / b);
        differences.push_back(a - b);
    }
    return {median(first), median(second), median(ratios), median(differences)};
}

void compare(const char* label, const std::function<double()>& first_block,
             const std::function<double()>& second_block, int rounds) {
    const Comparison c = measure(first_block, second_block, rounds);
    std::printf("%-34s %9.1f us against %9.1f us   ratio %.3f   difference %+.2f us\n", label,
                c.first, c.second, c.ratio, c.difference);
}

// The bridge against the client library called directly, with its reconnect
// off (as an application gets it: no look at the socket before each
// statement) or on. The bridge itself always runs with the client library's
// reconnect off: it brings a dropped connection back on its own.
Comparison measure_bridge_against_direct(double handle, const char* sql, bool direct_reads_results,
                                         int rounds, int calls_per_block,
                                         bool direct_reconnect = false) {
    MYSQL* mysql = object_of(handle);
    return measure(
        [&] {
            return micros_per_call([&] { sbMySQL_WyslijZapytanie(handle, sql); }, calls_per_block);
        },
        [&] {
            set_reconnect(mysql, direct_reconnect);
            const double micros = micros_per_call(
                [&] { direct_query(mysql, sql, direct_reads_results); }, calls_per_block);
            set_reconnect(mysql, false);
            return micros;
        },
        rounds);
}

void bridge_against_direct(const char* label, double handle, const char* sql,
                           bool direct_reads_results, int rounds, int calls_per_block) {
    for (const bool reconnect : {false, true}) {
        const Comparison c = measure_bridge_against_direct(handle, sql, direct_reads_results,
                                                           rounds, calls_per_block, reconnect);
        std::printf("%-34s %9.1f us against %9.1f us   ratio %.3f   difference %+.2f us   (%s)\n",
                    label, c.first, c.second, c.ratio, c.difference,
                    reconnect ? "direct with reconnect on" : "direct with reconnect off");
    }
}

// Cost per statement against statement size and against rows returned and
// dropped, for a plot: CSV lines "series,x,bridge_us,direct_us,ratio".
void write_curves(const char* path, double handle, int rounds) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "sabrel_bench: cannot write %s\n", path);
        std::exit(1);
    }
    std::fprintf(out, "series,x,bridge_us,direct_us,ratio\n");
    const auto point = [&](const char* series, int x, const std::string& sql, bool reads,
                           int calls) {
        const Comparison c =
            measure_bridge_against_direct(handle, sql.c_str(), reads, rounds, calls);
        std::fprintf(out, "%s,%d,%.2f,%.2f,%.4f\n", series, x, c.first, c.second, c.ratio);
        std::printf("%-5s %8d: %9.1f us against %9.1f us   ratio %.3f\n", series, x, c.first,
                    c.second, c.ratio);
    };
    for (const int size : {16, 256, 4096, 65536, 1048576}) {
        point("size", size, "DO '" + std::string(static_cast<std::size_t>(size - 6), 'x') + "'",
              false, size >= 65536 ? 5 : 50);
    }
    for (const int rows : {1, 10, 100, 1000, 10000, 100000}) {
        point("rows", rows, "SELECT seq, 'sabrel' FROM seq_1_to_" + std::to_string(rows), true,
              rows >= 10000 ? 3 : 50);
    }
    std::fclose(out);
}

// What the client library's own check before each statement costs: the same
// direct calls with reconnect on and off.
void reconnect_check_cost(const char* label, double handle, const char* sql, int rounds,
                          int calls_per_block) {
    MYSQL* mysql = object_of(handle);
    const auto direct_with = [&](bool reconnect) {
        set_reconnect(mysql, reconnect);
        return micros_per_call([&] { direct_query(mysql, sql, false); }, calls_per_block);
    };
    compare(
        label, [&] { return direct_with(true); }, [&] { return direct_with(false); }, rounds);
}

long peak_rss_kib() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SETTINGS PORT [ROUNDS [CURVES_CSV]]\n", argv[0]);
        return 2;
    }
    std::vector<char> settings(argv[1], argv[1] + std::strlen(argv[1]) + 1);
    const int port = std::atoi(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 30;

    const double handle = sbMySQL_Init();
    if (sbMySQL_Polacz(handle, settings.data(), port) == 0.0) {
        std::fprintf(stderr, "sabrel_bench: cannot connect to the server on port %d\n", port);
        return 1;
    }
    MYSQL* mysql = object_of(handle);
    direct_query(mysql, "DROP TABLE IF EXISTS sabrel_bench", true);
    direct_query(mysql, "CREATE TABLE sabrel_bench (id INT AUTO_INCREMENT PRIMARY KEY, v INT)",
                 true);

    std::printf("median of %d rounds, time per statement\n", rounds);
    std::printf("bridge against the client library called directly:\n");
    bridge_against_direct("DO 1", handle, "DO 1", false, rounds, 200);
    bridge_against_direct("INSERT one row", handle, "INSERT INTO sabrel_bench (v) VALUES (1)",
                          false, rounds, 100);
    bridge_against_direct("SELECT 1 (direct reads it)", handle, "SELECT 1", true, rounds, 200);
    bridge_against_direct("SELECT 10000 rows (direct reads)", handle,
                          "SELECT seq FROM seq_1_to_10000", true, rounds, 5);
    std::printf("of that, the client library's socket check for reconnecting (on against off):\n");
    reconnect_check_cost("DO 1", handle, "DO 1", rounds, 200);

    // Memory: the bridge reads a large result row by row; a client that stores
    // it holds every row at once. Bridge first, since the peak only grows.
    const char* big = "SELECT seq, REPEAT('x', 20) FROM seq_1_to_2000000";
    const long before = peak_rss_kib();
    sbMySQL_WyslijZapytanie(handle, big);
    const long after_bridge = peak_rss_kib();
    direct_query(mysql, big, false);
    if (MYSQL_RES* stored = mysql_store_result(mysql)) mysql_free_result(stored);
    const long after_store = peak_rss_kib();
    std::printf(
        "2,000,000-row SELECT, peak RSS growth: bridge %ld KiB, direct store_result %ld KiB\n",
        after_bridge - before, after_store - after_bridge);

    if (argc > 4) {
        std::printf("against statement size (bytes) and rows returned (bridge against direct):\n");
        write_curves(argv[4], handle, rounds);
    }

    direct_query(mysql, "DROP TABLE sabrel_bench", true);
    sbMySQL_Free(handle);
    return 0;
}
