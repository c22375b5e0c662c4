// A Windows host that binds the exports at run time, by name and by ordinal,
// as hosts written in other languages do. On 32-bit x86 a cdecl function
// returns a double on the FPU stack: calling each export through the pointer
// a host gets, and reading back exact doubles, shows that nothing is lost.
#include "sabrel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>

namespace {

class WindowsHost : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("Sabrel.dll");
        ASSERT_NE(module_, nullptr) << "Sabrel.dll beside the test: error " << GetLastError();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    template <typename Function>
    Function by_name(const char* name) {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    template <typename Function>
    Function by_ordinal(WORD ordinal) {
        return reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal))));
    }

    HMODULE module_ = nullptr;
};

TEST_F(WindowsHost, ordinals_one_to_four_are_the_exports_in_their_fixed_order) {
    const struct {
        const char* name;
        WORD ordinal;
    } exports[] = {{"sbMySQL_Init", 1},
                   {"sbMySQL_Polacz", 2},
                   {"sbMySQL_WyslijZapytanie", 3},
                   {"sbMySQL_Free", 4}};
    for (const auto& e : exports) {
        void* named = by_name<void*>(e.name);
        EXPECT_NE(named, nullptr) << e.name;
        EXPECT_EQ(by_ordinal<void*>(e.ordinal), named) << e.name << " @" << e.ordinal;
    }
    EXPECT_EQ(by_ordinal<void*>(5), nullptr);
}

TEST_F(WindowsHost, results_come_back_intact_through_ordinal_bound_pointers) {
    const auto init = by_ordinal<sbMySQL_Init_fn>(1);
    const auto connect = by_ordinal<sbMySQL_Polacz_fn>(2);
    const auto send = by_ordinal<sbMySQL_WyslijZapytanie_fn>(3);
    const auto free = by_ordinal<sbMySQL_Free_fn>(4);
    ASSERT_TRUE(init && connect && send && free);

    const double handle = init();
    EXPECT_GE(handle, 1.0);
    EXPECT_EQ(handle, std::trunc(handle)) << "a handle is a whole number";
    // A port out of range fails before any network traffic: 0.0, exactly.
    char settings[] = "127.0.0.1#sabrel";
    EXPECT_EQ(connect(handle + 0.25, settings, 70000), 0.0);
    EXPECT_EQ(send(handle, nullptr), 0);
    // The same handle, named by the name-bound Free, ends the object.
    EXPECT_EQ(by_name<sbMySQL_Free_fn>("sbMySQL_Free")(handle), 0.0);
    EXPECT_EQ(free(0.0), 0.0);
}

}  // namespace
