// The bridge against a recording client library: what each export hands over.
#include "recording_client.h"
#include "sabrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using recording::Field;
using namespace std::string_literals;

// A writable, NUL-terminated copy of `text`, which may hold NULs of its own.
std::vector<char> buffer_of(const std::string& text) {
    // Built from the string's iterators, not c_str, so NULs inside `text` are kept; exactly one
    // terminator is added.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

std::string bytes_of(const std::vector<char>& buffer) {
    // Drops the one terminator buffer_of added and returns every other byte, so a write anywhere
    // in the buffer shows up in a comparison.
    return std::string(buffer.begin(), buffer.end() - 1);
}

double handle_of(const MYSQL* mysql) {
    // The handle a test expects for an object: its address as an unsigned integer, converted to
    // double.
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(mysql));
}

class Bridge : public ::testing::Test {
  protected:
    // Resetting on both sides means each test sees only its own recorded calls.
    void SetUp() override { recording::reset(); }
    void TearDown() override { recording::reset(); }
};

// --- the settings string -----------------------------------------------------

struct SplitCase {
    const char* name;
    std::string settings;
    // The expected connect arguments; `none` means the field must arrive absent.
    Field host, user, password, database;

    // Makes gtest show the case's name instead of dumping the struct's bytes.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

const Field none = std::nullopt;

// Empty fields are dropped, not kept: in 'db#sabrel##shop' the empty third field vanishes, so shop
// arrives as the password and the database is absent.
const SplitCase kSplitCases[] = {
    {"one_field_is_the_host", "db.example", "db.example", none, none, none},
    {"empty_string_has_no_fields", "", none, none, none, none},
    {"only_separators_have_no_fields", "###", none, none, none, none},
    {"leading_separator_is_skipped", "#db#sabrel", "db", "sabrel", none, none},
    {"run_of_separators_counts_once", "db##sabrel", "db", "sabrel", none, none},
    {"four_fields", "db#sabrel#secret#shop", "db", "sabrel", "secret", "shop"},
    {"trailing_separator_is_dropped", "db#sabrel#secret#shop#", "db", "sabrel", "secret", "shop"},
    {"fields_after_the_fourth_are_unused", "db#sabrel#secret#shop#x#y", "db", "sabrel", "secret",
     "shop"},
    {"empty_password_moves_database_up", "db#sabrel##shop", "db", "sabrel", "shop", none},
    {"spaces_stay_in_fields", " db # sabrel#secret #shop ", " db ", " sabrel", "secret ", "shop "},
};

class SettingsSplit : public Bridge, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SettingsSplit, passes_each_field_unchanged_and_never_writes_the_string) {
    const SplitCase& c = GetParam();
    const double handle = sbMySQL_Init();
    std::vector<char> settings = buffer_of(c.settings);

    EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), 3306), handle);

    const recording::Calls calls = recording::calls();
    ASSERT_EQ(calls.connects.size(), 1u);
    const recording::Connect& connect = calls.connects[0];
    // The connect must be made on the object Init created.
    EXPECT_EQ(connect.mysql, calls.inits.at(0));
    EXPECT_EQ(connect.host, c.host);
    EXPECT_EQ(connect.user, c.user);
    EXPECT_EQ(connect.password, c.password);
    EXPECT_EQ(connect.database, c.database);
    EXPECT_EQ(connect.unix_socket, none);
    EXPECT_EQ(connect.client_flags, 0u);
    // Checked byte for byte after the connect, so the split must not write terminators into the
    // host's buffer.
    EXPECT_EQ(bytes_of(settings), c.settings) << "the host's string was written";
    sbMySQL_Free(handle);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A host may keep its settings in read-only memory, and use one string for
// every connection it makes.
TEST_F(Bridge, one_read_only_string_connects_every_handle_with_all_its_fields) {
    // Writing through this literal is undefined behavior, so the bridge may only read it. The same
    // pointer serves both handles.
    static const char* const kSettings = "db#sabrel#secret#shop";
    const double first = sbMySQL_Init();
    const double second = sbMySQL_Init();
    EXPECT_EQ(sbMySQL_Polacz(first, kSettings, 3306), first);
    EXPECT_EQ(sbMySQL_Polacz(second, kSettings, 3306), second);

    const recording::Calls calls = recording::calls();
    ASSERT_EQ(calls.connects.size(), 2u);
    for (const recording::Connect& connect : calls.connects) {
        EXPECT_EQ(connect.host, Field("db"));
        EXPECT_EQ(connect.user, Field("sabrel"));
        EXPECT_EQ(connect.password, Field("secret"));
        EXPECT_EQ(connect.database, Field("shop"));
    }
    sbMySQL_Free(first);
    sbMySQL_Free(second);
}

// A port outside 0..65535 would be taken modulo 65536 by the client library
// and reach a server the host never named.
TEST_F(Bridge, ports_in_range_pass_unchanged_and_others_fail_before_the_client_library) {
    // Covers both edges of 0..65535 and values that would wrap to a valid port: 65536 + 3306 =
    // 68842, which modulo 65536 is 3306.
    const struct {
        std::int32_t given;
        bool passed;
    } cases[] = {{0, true},
                 {1, true},
                 {3306, true},
                 {65535, true},
                 {65536, false},
                 {65536 + 3306, false},
                 {70000, false},
                 {-1, false},
                 {std::numeric_limits<std::int32_t>::min(), false},
                 {std::numeric_limits<std::int32_t>::max(), false}};
    for (const auto& c : cases) {
        const double handle = sbMySQL_Init();
        // Counted before the call, because connects from earlier cases stay in the same recording.
        const std::size_t connects_before = recording::calls().connects.size();
        std::vector<char> settings = buffer_of("db#sabrel");
        const double connected = sbMySQL_Polacz(handle, settings.data(), c.given);

        const recording::Calls calls = recording::calls();
        if (c.passed) {
            EXPECT_EQ(connected, handle) << "port " << c.given;
            ASSERT_EQ(calls.connects.size(), connects_before + 1) << "port " << c.given;
            // A port in range, 0 included, must reach the client library unchanged.
            EXPECT_EQ(calls.connects.back().port, static_cast<unsigned int>(c.given));
        } else {
            EXPECT_EQ(connected, 0.0) << "port " << c.given;
            EXPECT_EQ(calls.connects.size(), connects_before) << "port " << c.given;
        }
        sbMySQL_Free(handle);
    }
}

// Every connect: no file of the host's can be read by LOAD DATA LOCAL, and a
// silent server is given up on. The client library's own reconnect stays
// off: the bridge brings a dropped connection back itself, with its session,
// and the reconnect copies these options.
TEST_F(Bridge, every_connect_refuses_local_files_and_bounds_its_wait) {
    const double handles[] = {sbMySQL_Init(), sbMySQL_Init()};
    for (const double handle : handles) {
        std::vector<char> settings = buffer_of("db#sabrel");
        sbMySQL_Polacz(handle, settings.data(), 3306);
    }
    const recording::Calls calls = recording::calls();
    ASSERT_EQ(calls.connects.size(), 2u);
    // The options map is compared as a whole, so a missing, extra or differently valued option
    // fails.
    const recording::Options expected = {{MYSQL_OPT_CONNECT_TIMEOUT, 10},
                                         {MYSQL_OPT_LOCAL_INFILE, 0},
                                         {MYSQL_OPT_SSL_VERIFY_SERVER_CERT, 0},
                                         {MYSQL_OPT_SSL_ENFORCE, 1}};
    for (const recording::Connect& connect : calls.connects) EXPECT_EQ(connect.options, expected);
    for (const double handle : handles) sbMySQL_Free(handle);
}

// An object connects once: a second connect is refused without reaching the
// client library, and the first connection carries on.
TEST_F(Bridge, second_connect_of_a_connected_handle_returns_zero) {
    const double handle = sbMySQL_Init();
    // A literal is passed straight in here, which holds only because the bridge never writes the
    // string.
    EXPECT_EQ(sbMySQL_Polacz(handle, "db#sabrel", 3306), handle);
    EXPECT_EQ(sbMySQL_Polacz(handle, "db#sabrel", 3306), 0.0);
    EXPECT_EQ(recording::calls().connects.size(), 1u);
    sbMySQL_Free(handle);
}

// TLS is asked for (and taken whenever the server offers it) for every host
// field but the three loopback spellings and an absent host, as written.
TEST_F(Bridge, tls_is_asked_for_every_host_but_loopback_as_written) {
    const struct {
        const char* settings;
        bool asks_for_tls;
    } cases[] = {{"db.example.com#u", true},
                 {"10.0.0.5#u", true},
                 {"127.0.0.2#u", true},
                 {"LOCALHOST#u", true},
                 {"localhost.#u", true},
                 {"[::1]#u", true},
                 {"0:0:0:0:0:0:0:1#u", true},
                 {"localhost#u", false},
                 {"127.0.0.1#u", false},
                 {"::1#u", false},
                 {"", false},
                 {"###", false}};
    for (const auto& c : cases) {
        // Reset for each case, so connects[0] is this case's connect.
        recording::reset();
        const double handle = sbMySQL_Init();
        std::vector<char> settings = buffer_of(c.settings);
        sbMySQL_Polacz(handle, settings.data(), 3306);
        const recording::Calls calls = recording::calls();
        ASSERT_EQ(calls.connects.size(), 1u) << c.settings;
        // A missing MYSQL_OPT_SSL_ENFORCE is how a connect without TLS shows.
        EXPECT_EQ(calls.connects[0].options.count(MYSQL_OPT_SSL_ENFORCE), c.asks_for_tls ? 1u : 0u)
            << "host field of \"" << c.settings << "\"";
        // Certificate verification is set to 0 in every case, whether TLS is asked for or not.
        EXPECT_EQ(calls.connects[0].options.at(MYSQL_OPT_SSL_VERIFY_SERVER_CERT), 0u) << c.settings;
        sbMySQL_Free(handle);
    }
}

// Eight threads connect at once, each with its own strings. A scan position
// shared by the process would hand one thread's fields to another.
TEST_F(Bridge, concurrent_connects_never_mix_fields) {
    constexpr int kThreads = 8;
    // 8 × 20000 = 160000 connects, to give interleavings where shared state would hand fields
    // across threads.
    constexpr int kConnectsPerThread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string id = std::to_string(t);
            for (int i = 0; i < kConnectsPerThread; ++i) {
                const double handle = sbMySQL_Init();
                std::vector<char> settings =
                    buffer_of("##host" + id + "#user" + id + "##pass" + id + "#db" + id + "#");
                // The thread number is also the port, so each recorded connect shows which thread
                // made it; 0..7 are all in range.
                sbMySQL_Polacz(handle, settings.data(), t);
                sbMySQL_Free(handle);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    const recording::Calls calls = recording::calls();
    ASSERT_EQ(calls.connects.size(), std::size_t{kThreads} * kConnectsPerThread);
    int mixed = 0;
    for (const recording::Connect& c : calls.connects) {
        const std::string id = std::to_string(c.port);
        // A connect counts as mixed when any of its fields carries a number other than its port's.
        mixed += c.host != "host" + id || c.user != "user" + id || c.password != "pass" + id ||
                 c.database != "db" + id;
    }
    EXPECT_EQ(mixed, 0) << "connects that received another thread's fields";
}

TEST_F(Bridge, null_settings_fail_without_reaching_the_client_library) {
    const double handle = sbMySQL_Init();
    EXPECT_EQ(sbMySQL_Polacz(handle, nullptr, 3306), 0.0);
    EXPECT_TRUE(recording::calls().connects.empty());
    sbMySQL_Free(handle);
}

TEST_F(Bridge, failed_connect_returns_zero_and_keeps_the_object) {
    // Makes the recorded client library report every connect as failed.
    recording::fail_connects();
    const double handle = sbMySQL_Init();
    std::vector<char> settings = buffer_of("db#sabrel#wrong");
    EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), 3306), 0.0);
    // A failed connect closes nothing; the object stays for the host to free.
    EXPECT_TRUE(recording::calls().closes.empty());

    EXPECT_EQ(sbMySQL_Free(handle), 0.0);
    const recording::Calls calls = recording::calls();
    // Free closes exactly the objects Init created, even after the failure.
    EXPECT_EQ(calls.closes, calls.inits);
}

// --- statements --------------------------------------------------------------

TEST_F(Bridge, statement_goes_over_as_given_up_to_its_first_nul) {
    // In embedded_nul, the s suffix keeps the NUL and everything after it in the buffer, but only
    // 'SELECT 1', 8 bytes, may be sent.
    const struct {
        const char* name;
        std::string text;  // as the host's buffer holds it, NULs included
        std::string sent;
    } cases[] = {
        {"plain", "INSERT INTO t VALUES ('a;b', \"\\x\")", "INSERT INTO t VALUES ('a;b', \"\\x\")"},
        {"empty", "", ""},
        {"embedded_nul", "SELECT 1\0; DROP TABLE t"s, "SELECT 1"},
        {"utf8_kept", "SELECT 'za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87'",
         "SELECT 'za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87'"},
    };
    const double handle = sbMySQL_Init();
    std::vector<std::vector<char>> buffers;
    for (const auto& c : cases) {
        buffers.push_back(buffer_of(c.text));
        // Each send returns 0 in these cases.
        EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, buffers.back().data()), 0) << c.name;
    }
    const recording::Calls calls = recording::calls();
    ASSERT_EQ(calls.queries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const recording::Query& query = calls.queries[i];
        EXPECT_EQ(query.mysql, calls.inits[0]) << cases[i].name;
        // The host's own pointer must be passed, not a copy, with the length cut at the first NUL.
        EXPECT_EQ(query.text, buffers[i].data()) << cases[i].name << ": not the host's pointer";
        EXPECT_EQ(query.length, cases[i].sent.size()) << cases[i].name;
        EXPECT_EQ(query.bytes, cases[i].sent) << cases[i].name;
        EXPECT_EQ(bytes_of(buffers[i]), cases[i].text) << cases[i].name << ": text changed";
    }
    sbMySQL_Free(handle);
}

TEST_F(Bridge, null_statement_returns_zero_without_reaching_the_client_library) {
    const double handle = sbMySQL_Init();
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, nullptr), 0);
    EXPECT_TRUE(recording::calls().queries.empty());
    sbMySQL_Free(handle);
}

// --- handles -----------------------------------------------------------------

TEST_F(Bridge, init_gives_distinct_whole_numbers_that_are_the_objects_addresses) {
    const double first = sbMySQL_Init();
    const double second = sbMySQL_Init();
    const recording::Calls calls = recording::calls();
    ASSERT_EQ(calls.inits.size(), 2u);
    EXPECT_EQ(first, handle_of(calls.inits[0]));
    EXPECT_EQ(second, handle_of(calls.inits[1]));
    EXPECT_NE(first, second);
    for (double handle : {first, second}) {
        EXPECT_GE(handle, 1.0);
        // Handles are whole numbers no smaller than 1, so a host that stores them as doubles never
        // sees a fraction.
        EXPECT_EQ(handle, std::trunc(handle));
    }
    EXPECT_EQ(sbMySQL_Free(first), 0.0);
    EXPECT_EQ(sbMySQL_Free(second), 0.0);
    // Free closes both objects, in the order Init created them.
    EXPECT_EQ(recording::calls().closes, calls.inits);
}

TEST_F(Bridge, a_fraction_names_the_same_object_and_is_dropped_on_connect) {
    const double handle = sbMySQL_Init();
    std::vector<char> settings = buffer_of("db");
    // handle + 0.25 still names the object: the fraction is dropped and the whole-number handle is
    // returned.
    EXPECT_EQ(sbMySQL_Polacz(handle + 0.25, settings.data(), 3306), handle);
    EXPECT_EQ(sbMySQL_Free(handle + 0.75), 0.0);

    const recording::Calls calls = recording::calls();
    ASSERT_EQ(calls.connects.size(), 1u);
    EXPECT_EQ(calls.connects[0].mysql, calls.inits[0]);
    EXPECT_EQ(calls.closes, calls.inits);
}

constexpr double kTwoTo53 = 9007199254740992.0;
// Handles run up to 2^53 - 1 where pointers are wider than 4 bytes, and up to 2^32 - 1 =
// 4294967295 otherwise.
constexpr double kLargestHandle = sizeof(void*) > 4 ? kTwoTo53 - 1 : 4294967295.0;

struct HandleCase {
    const char* name;
    double handle;
    bool names_an_object;

    friend void PrintTo(const HandleCase& c, std::ostream* os) { *os << c.name; }
};

// Each value here either names no object or lies exactly at an edge. one_past_the_largest_handle
// is exact in a double at both widths: 2^53 or 2^32.
const HandleCase kHandleCases[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN(), false},
    {"positive_infinity", std::numeric_limits<double>::infinity(), false},
    {"negative_infinity", -std::numeric_limits<double>::infinity(), false},
    {"zero", 0.0, false},
    {"negative_zero", -0.0, false},
    {"fraction_below_one", 0.5, false},
    {"negative", -3.0, false},
    {"one_past_the_largest_handle", kLargestHandle + 1, false},
    {"beyond_any_integer", 1e300, false},
    {"smallest_handle", 1.0, true},
    {"largest_handle", kLargestHandle, true},
};

class HandleRange : public Bridge, public ::testing::WithParamInterface<HandleCase> {};

// Numbers that sbMySQL_Init cannot have returned must never become pointers;
// every other number goes through untouched.
TEST_P(HandleRange, only_numbers_init_could_return_reach_the_client_library) {
    const HandleCase& c = GetParam();
    std::vector<char> settings = buffer_of("db");
    const double connected = sbMySQL_Polacz(c.handle, settings.data(), 3306);
    // A send returns 0 whatever the handle, so only the recorded calls tell the cases apart.
    EXPECT_EQ(sbMySQL_WyslijZapytanie(c.handle, "DO 1"), 0);
    EXPECT_EQ(sbMySQL_Free(c.handle), 0.0);

    const recording::Calls calls = recording::calls();
    if (c.names_an_object) {
        EXPECT_EQ(connected, c.handle);
        ASSERT_EQ(calls.connects.size(), 1u);
        EXPECT_EQ(handle_of(calls.connects[0].mysql), c.handle);
        ASSERT_FALSE(calls.queries.empty());
        EXPECT_EQ(calls.queries.back().bytes, "DO 1");
        for (const recording::Query& query : calls.queries) {
            EXPECT_EQ(handle_of(query.mysql), c.handle);
        }
        ASSERT_EQ(calls.closes.size(), 1u);
        EXPECT_EQ(handle_of(calls.closes[0]), c.handle);
    } else {
        EXPECT_EQ(connected, 0.0);
        // A number outside the range must leave no recorded call at all, not even a close.
        EXPECT_TRUE(calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleRange, ::testing::ValuesIn(kHandleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A double skips whole numbers from 2^53 on: an object there would get a
// handle that names some other address.
#if UINTPTR_MAX > 0xFFFFFFFFu
TEST_F(Bridge, init_closes_an_object_whose_address_a_double_cannot_hold) {
    // 2^53 + 1 has no exact double; it would round to 2^53, a different address.
    const std::uintptr_t too_high = std::uintptr_t{1} << 53 | 1;
    recording::next_init_returns(too_high);
    // Init returns 0.0 and closes that object itself.
    EXPECT_EQ(sbMySQL_Init(), 0.0);
    EXPECT_EQ(recording::calls().closes, std::vector<MYSQL*>{reinterpret_cast<MYSQL*>(too_high)});

    const std::uintptr_t highest = (std::uintptr_t{1} << 53) - 1;
    recording::next_init_returns(highest);
    // 2^53 - 1 is held exactly and becomes the handle, and the closes count stays at the one from
    // the refused object.
    EXPECT_EQ(sbMySQL_Init(), kTwoTo53 - 1);
    EXPECT_EQ(recording::calls().closes.size(), 1u);
}
#endif

}  // namespace
