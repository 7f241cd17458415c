// The DLL as a Windows program meets it: loaded at run time, bound by
// name and by ordinal, with threads coming and going while it is loaded.
#include "test_support.hpp"

#include <windows.h>

#include <thread>

namespace zeltest {
namespace {

// Ties a name to its number, so that both ways of looking up an export can be compared for the
// same address.
struct Export {
    const char *name;
    WORD ordinal;
};

// Fixed for good: programs bind to these ordinals.
constexpr Export kExports[] = {
    {"ZelAddComputerItem", 1},     {"ZelCreateComputerItem", 2},
    {"ZelCreateComputerItemArray", 3}, {"ZelCreateComputerList", 4},
    {"ZelDeleteComputerItem", 5},  {"ZelDeleteComputerItemArray", 6},
    {"ZelDeleteComputerList", 7},  {"ZelFindItem_EqualIP", 8},
    {"ZelFindItem_Similar", 9},    {"ZelRemoveComputerItem", 10},
    {"ZelRemoveComputerItem2", 11}, {"ZelText2BinComputerList", 12},
};

// Owns one reference to the loaded DLL and gives it back on destruction. Copying is deleted
// because a copy would free the same reference twice. Function pointers taken from a Module must
// not be called after it is gone.
class Module {
public:
    Module() : handle_(LoadLibraryA("ZelComputerItem.dll")) {}
    ~Module()
    {
        if (handle_ != nullptr)
            FreeLibrary(handle_);
    }
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // Function is the type the header declares, and nothing here checks that the ordinal leads to
    // that function. A wrong number would compile and then call through the wrong signature.
    template <class Function>
    Function *by_ordinal(WORD ordinal) const
    {
        return reinterpret_cast<Function *>(reinterpret_cast<void *>(by_ordinal_raw(ordinal)));
    }
    FARPROC by_name(const char *name) const { return GetProcAddress(handle_, name); }
    FARPROC by_ordinal_raw(WORD ordinal) const
    {
        // GetProcAddress takes an ordinal in the low word of its name pointer, with the high word
        // zero; the macro packs it that way.
        return GetProcAddress(handle_, MAKEINTRESOURCEA(ordinal));
    }

private:
    HMODULE handle_;
};

// Calls every export through its ordinal on a small list; returns the
// computers left after an add, a rename and two removals.
Computers exercise(const Module &m)
{
    auto create_item = m.by_ordinal<decltype(ZelCreateComputerItem)>(2);
    auto create_array = m.by_ordinal<decltype(ZelCreateComputerItemArray)>(3);
    auto create_list = m.by_ordinal<decltype(ZelCreateComputerList)>(4);
    auto delete_item = m.by_ordinal<decltype(ZelDeleteComputerItem)>(5);
    auto delete_array = m.by_ordinal<decltype(ZelDeleteComputerItemArray)>(6);
    auto delete_list = m.by_ordinal<decltype(ZelDeleteComputerList)>(7);
    auto find_ip = m.by_ordinal<decltype(ZelFindItem_EqualIP)>(8);
    auto find_similar = m.by_ordinal<decltype(ZelFindItem_Similar)>(9);
    auto add = m.by_ordinal<decltype(ZelAddComputerItem)>(1);
    auto remove = m.by_ordinal<decltype(ZelRemoveComputerItem)>(10);
    auto remove2 = m.by_ordinal<decltype(ZelRemoveComputerItem2)>(11);
    auto text2bin = m.by_ordinal<decltype(ZelText2BinComputerList)>(12);

    const std::string input = "1\ta\n2\tb\n3\tc\n";
    ZelComputerItem *item = create_item("x", "9");
    EXPECT_NE(item, nullptr);
    delete_item(&item);
    EXPECT_EQ(item, nullptr);

    Stream array_stream{input};
    ZelComputerItem *items[4];
    // Goes in as the room in items. The calls below work on whatever count holds after
    // create_array has been given its address.
    int32_t count = 4;
    EXPECT_EQ(create_array(array_stream, items, &count), 1);
    EXPECT_EQ(find_ip("2", items, count), 1);
    delete_array(items, count);

    // The bytes are read as a ZelComputerList further down, so the buffer needs that type's
    // alignment, not that of unsigned char.
    alignas(ZelComputerList) unsigned char image[256];
    int32_t size = sizeof image;
    Stream image_stream{input};
    EXPECT_EQ(text2bin(image_stream, image, &size), 1);
    const auto *flat = reinterpret_cast<const ZelComputerList *>(image);
    EXPECT_EQ(find_similar("C", flat->items, flat->count), 2);

    Stream list_stream{input};
    ZelComputerList *list = nullptr;
    EXPECT_EQ(create_list(list_stream, &list), 1);
    // EXPECT_EQ carries on after a failure, and the calls below need a list. The empty result then
    // fails the caller's comparison too.
    if (list == nullptr)
        return {};
    // From 1 a, 2 b, 3 c: this adds 4 d, the next call renames 2 to B, then IP 1 and name c go,
    // leaving 2 B and 4 d.
    EXPECT_EQ(add(list, "d", "4"), 1);
    EXPECT_EQ(add(list, "B", "2"), 1);
    EXPECT_EQ(remove(list, "", "1"), 1);
    EXPECT_EQ(remove2(list, "c"), 1);
    Computers left = computers_of(*list);
    delete_list(&list);
    EXPECT_EQ(list, nullptr);
    return left;
}

using WindowsLoader = ZelTest;

TEST_F(WindowsLoader, ExportsBindByNameAndOrdinal)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << GetLastError();
    for (const Export &e : kExports) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(module.by_name(e.name), nullptr);
        EXPECT_EQ(module.by_name(e.name), module.by_ordinal_raw(e.ordinal));
    }
    // One past the last ordinal in kExports, so a new export at 13 fails here until the table and
    // this number follow.
    EXPECT_EQ(module.by_ordinal_raw(13), nullptr);
    EXPECT_EQ(exercise(module), (Computers{{"2", "B"}, {"4", "d"}}));
}

TEST_F(WindowsLoader, ThreadsAndReloadsChangeNothing)
{
    const Computers expected{{"2", "B"}, {"4", "d"}};
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        Module module;
        ASSERT_TRUE(module.loaded());
        std::vector<Computers> seen(4);
        std::vector<std::thread> threads;
        // Each thread writes its own element of seen, which is sized beforehand, so no lock is
        // needed. t is captured by value because the loop goes on changing it. The joins come
        // before module leaves scope, or the DLL could be unmapped under running code.
        for (std::size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] { seen[t] = exercise(module); });
        for (std::thread &thread : threads)
            thread.join();
        for (const Computers &computers : seen)
            EXPECT_EQ(computers, expected);
        EXPECT_EQ(exercise(module), expected);
    }
    // Both Modules are destroyed by now, so a handle found here would mean that a reference was
    // left behind.
    EXPECT_EQ(GetModuleHandleA("ZelComputerItem.dll"), nullptr) << "unloaded";
}

} // namespace
} // namespace zeltest
