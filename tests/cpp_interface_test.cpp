// The C++ interface against the C functions it wraps, on the same inputs.
#include "ZelComputerItem.hpp"

#include "test_support.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>

#include <thread>
#endif
#endif

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// fopen with a path of any kind.
std::FILE *open_file(const fs::path &path, const char *mode)
{
#ifdef _WIN32
    const std::string narrow{mode};
    return _wfopen(path.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// A name in the temporary folder that no other test, and no other run of
// these tests at the same time, uses; what stands there is removed at the
// end.
class TempPath {
public:
    TempPath(const TempPath &) = delete;
    TempPath &operator=(const TempPath &) = delete;
    ~TempPath()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    const fs::path &path() const { return path_; }

protected:
    TempPath(const std::string &stem, const std::string &ending)
    {
        static int made = 0;
#ifdef _WIN32
        const unsigned long process = GetCurrentProcessId();
#else
        const long process = static_cast<long>(getpid());
#endif
        path_ = fs::temp_directory_path() /
                (stem + "-" + std::to_string(process) + "-" + std::to_string(++made) + ending);
    }

private:
    fs::path path_;
};

// A file holding exactly the given bytes.
class TempFile : public TempPath {
public:
    explicit TempFile(const std::string &bytes) : TempPath("zel-cpp", ".txt")
    {
        std::ofstream out{path(), std::ios::binary};
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            ADD_FAILURE() << "cannot write " << path().string();
    }
};

Computers computers_in(const zel::ComputerView &view)
{
    Computers out;
    for (const zel::Computer &computer : view)
        out.emplace_back(computer.ip, computer.name);
    return out;
}

Computers computers_in(const zel::ComputerList &list)
{
    return computers_in(list.view());
}

// Runs action, which must throw std::system_error; returns its code.
std::error_code code_thrown(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::system_error &failure) {
        return failure.code();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

std::error_code zel_code(int value)
{
    return {value, zel::error_category()};
}

// A lookup's answer as the C functions give it.
int32_t as_c(std::optional<std::size_t> found)
{
    return found ? static_cast<int32_t>(*found) : -1;
}


Computers operator+(Computers a, const Computers &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The list file's lines for these computers.
std::string lines_of(const Computers &computers)
{
    std::string out;
    for (const Computer &computer : computers)
        out += computer.first + '\t' + computer.second + '\n';
    return out;
}

// Every kind of line the format knows: extra fields, runs of TABs, CR LF,
// a NUL, duplicates, lines without two fields, a piece of a long line.
const std::string kMixedFile = std::string{"10.0.0.5\tPC-A\tspare\n"
                                           "\t\t10.0.0.6\t\tPC-B\r\n"
                                           "\n"
                                           "no tab here\n"
                                           "10.0.0.7\tsame\n"
                                           "10.0.0.7\tduplicate\n"
                                           "10.0.0.8\tnul"} +
                               '\0' + "hidden\n" + "a\t" + std::string(5000, 'x') +
                               "\n192.168.1.21\tbackup";

using CppReadTest = ZelTest;

TEST_F(CppReadTest, ReadsIteratesAndFindsAsTheCFunctionsDo)
{
    const TempFile file{kMixedFile};
    std::FILE *c_stream = std::fopen(file.path().string().c_str(), "rb");
    ASSERT_NE(c_stream, nullptr);
    ZelComputerList *c_made = nullptr;
    ASSERT_EQ(ZelCreateComputerList(c_stream, &c_made), 1);
    std::fclose(c_stream);
    const List c_list{c_made};
    ASSERT_EQ(c_list->count, 7);

    const zel::ComputerList from_path = zel::ComputerList::read(file.path());
    const Stream stream{kMixedFile};
    const zel::ComputerList from_stream = zel::ComputerList::read(stream);
    EXPECT_EQ(computers_in(from_path), computers_of(*c_list));
    EXPECT_EQ(computers_in(from_stream), computers_of(*c_list));

    const zel::ComputerList &list = from_path;
    ASSERT_EQ(list.size(), 7u);
    EXPECT_FALSE(list.empty());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name.data(), list.get()->items[i]->name) << "a view, no copy";
        EXPECT_EQ(list[i].name, c_list->items[i]->name);
        EXPECT_EQ(list.at(i).ip, c_list->items[i]->ip);
    }
    EXPECT_THROW(list.at(list.size()), std::out_of_range);

    // The iterator works for <algorithm> and its arithmetic agrees with [].
    const auto first = list.begin();
    const auto last = list.end();
    EXPECT_EQ(last - first, 7);
    EXPECT_EQ(std::distance(first, last), 7);
    EXPECT_EQ((first + 6)->name, "backup");
    EXPECT_EQ(first[1].ip, "10.0.0.6");
    EXPECT_EQ((last - 1)->ip, list[6].ip);
    EXPECT_TRUE(first < last && last > first && first <= first && last >= last);
    auto moving = first;
    EXPECT_EQ(moving++, first) << "it++ gives the old position";
    EXPECT_EQ(moving, first + 1);
    EXPECT_EQ(moving--, first + 1) << "it-- gives the old position";
    EXPECT_EQ(moving, first);
    EXPECT_EQ(++moving, first + 1);
    EXPECT_EQ(--moving, first);
    const auto found = std::find_if(first, last, [](zel::Computer c) { return c.name == "duplicate"; });
    EXPECT_EQ(found - first, 3);
    EXPECT_EQ(std::count_if(first, last, [](zel::Computer c) { return c.ip == "10.0.0.7"; }), 2);
    std::vector<std::string_view> backwards;
    for (auto it = std::make_reverse_iterator(last); it != std::make_reverse_iterator(first); ++it)
        backwards.push_back(it->name);
    EXPECT_EQ(backwards.front(), "backup");
    EXPECT_EQ(backwards.back(), "PC-A");
    EXPECT_EQ(list[4].name, "nul") << "a NUL ends the line's text";

    const std::vector<std::string> probes{"10.0.0.5", "pc-b", "PC-A", "10.0.0.7", "SAME",
                                          "duplicate", "10.0.0.8", "a", "x", "10.0.0.9",
                                          "", "hidden", "BACKUP", "192.168.1.21"};
    for (const std::string &probe : probes) {
        SCOPED_TRACE(probe);
        const int32_t c_ip = ZelFindItem_EqualIP(probe.c_str(), c_list->items, c_list->count);
        const int32_t c_similar = ZelFindItem_Similar(probe.c_str(), c_list->items, c_list->count);
        // Each kind of text; the view is followed by more bytes, not a NUL.
        const std::string longer = probe + "9\tx";
        const std::string_view piece = std::string_view{longer}.substr(0, probe.size());
        EXPECT_EQ(as_c(list.find_ip(probe)), c_ip);
        EXPECT_EQ(as_c(list.find_ip(probe.c_str())), c_ip);
        EXPECT_EQ(as_c(list.find_ip(piece)), c_ip);
        EXPECT_EQ(as_c(list.find(probe)), c_similar);
        EXPECT_EQ(as_c(list.find(probe.c_str())), c_similar);
        EXPECT_EQ(as_c(list.find(piece)), c_similar);
    }
    EXPECT_EQ(list.find_ip(nullptr), std::nullopt);
    EXPECT_EQ(list.find(nullptr), std::nullopt);
    // A text with a NUL inside is none of the list's, though what comes
    // before the NUL is.
    for (const std::string &cut : {std::string{"10.0.0.8"} + '\0' + "hidden", std::string{"PC-A"} + '\0',
                                   std::string{"nul"} + '\0' + "hidden", '\0' + std::string{"backup"}}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(list.find_ip(cut), std::nullopt);
        EXPECT_EQ(list.find_ip(std::string_view{cut}), std::nullopt);
        EXPECT_EQ(list.find(cut), std::nullopt);
        EXPECT_EQ(list.find(std::string_view{cut}), std::nullopt);
    }

    // The flat image of the same file: the same computers, the exact bytes
    // the C call reports, at an address its records can be read from.
    const zel::FlatImage image = zel::flat_image(file.path());
    const ZelComputerList &flat = image.list();
    EXPECT_EQ(static_cast<const void *>(&flat), static_cast<const void *>(image.data()));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.data()) % alignof(ZelComputerItem *), 0u);
    EXPECT_EQ(computers_of(flat.items, flat.count), computers_of(*c_list));
    for (const std::string &probe : probes)
        EXPECT_EQ(ZelFindItem_Similar(probe.c_str(), flat.items, flat.count),
                  ZelFindItem_Similar(probe.c_str(), c_list->items, c_list->count));
    const Stream again{kMixedFile};
    std::vector<std::byte> c_image(zel::flat_image_bound(kMixedFile.size()));
    auto c_size = static_cast<int32_t>(c_image.size());
    ASSERT_EQ(ZelText2BinComputerList(again, c_image.data(), &c_size), 1);
    EXPECT_EQ(image.size(), static_cast<std::size_t>(c_size));
}

TEST_F(CppReadTest, AFileThatCannotBeReadNamesItselfAndTheReason)
{
    struct Case {
        const char *name;
        fs::path path;
        std::errc reason;
    };
    const Case cases[] = {
        {"missing", fs::temp_directory_path() / "zel-cpp-no-such-dir" / "computers.txt",
         std::errc::no_such_file_or_directory},
        {"folder", fs::temp_directory_path(), std::errc::is_a_directory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &read : std::vector<std::function<void()>>{
                 [&] { zel::ComputerList::read(c.path); },
                 [&] { zel::flat_image(c.path); },
                 [&] { zel::open_binary(c.path); }}) {
            try {
                read();
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::system_error &failure) {
                EXPECT_EQ(failure.code(), std::make_error_code(c.reason)) << failure.what();
                EXPECT_NE(std::string{failure.what()}.find(c.path.string()), std::string::npos)
                    << failure.what();
            }
        }
    }
    // The public open, which the reads use, gives a stream that closes itself.
    const TempFile file{"10.0.0.1\tone\n"};
    const zel::File opened = zel::open_binary(file.path());
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_EQ(computers_in(zel::ComputerList::read(opened.get())), (Computers{{"10.0.0.1", "one"}}));
    EXPECT_EQ(code_thrown([] { zel::ComputerList::read(static_cast<std::FILE *>(nullptr)); }),
              zel_code(87));
    EXPECT_EQ(code_thrown([] { zel::flat_image(nullptr, 100); }), zel_code(87));
}

// A stream that cannot be read ends the C reader as its end would: the C
// call gives what it read before, the C++ one throws the stream's reason.
// Two such streams: one open for writing only (which some C libraries,
// Wine's msvcrt among them, read as empty instead: nothing to throw then),
// and one whose descriptor was closed under it.
TEST_F(CppReadTest, AStreamWithAReadErrorThrowsWhereTheCCallGivesNothing)
{
    const TempFile file{"10.0.0.1\tone\n"};
    struct Kind {
        const char *name;
        bool may_read_as_empty;
        std::function<std::FILE *()> open;
    };
    const Kind kinds[] = {
        {"write-only", true, [&] { return open_file(file.path(), "ab"); }},
        {"descriptor closed", false, [&] {
             std::FILE *stream = open_file(file.path(), "rb");
#ifdef _WIN32
             _close(_fileno(stream));
#else
             close(fileno(stream));
#endif
             return stream;
         }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        {
            std::FILE *stream = kind.open();
            ASSERT_NE(stream, nullptr);
            ZelComputerList *made = nullptr;
            EXPECT_EQ(ZelCreateComputerList(stream, &made), 1);
            const List c_list{made};
            EXPECT_EQ(c_list->count, 0);
            const bool failed = std::ferror(stream) != 0;
            std::fclose(stream);
            if (!failed && kind.may_read_as_empty)
                continue;
            EXPECT_TRUE(failed) << "no read error to see";
        }
        for (const auto &read : std::vector<std::function<void(std::FILE *)>>{
                 [](std::FILE *stream) { zel::ComputerList::read(stream); },
                 [](std::FILE *stream) { zel::flat_image(stream, 100); }}) {
            std::FILE *stream = kind.open();
            ASSERT_NE(stream, nullptr);
            const std::error_code code = code_thrown([&] { read(stream); });
            EXPECT_EQ(code.category(), std::generic_category());
            EXPECT_NE(code.value(), 0);
            std::fclose(stream);
        }
    }
}

#ifdef __GLIBC__
// A stream whose read fails and leaves errno 0 (as a cookie stream may):
// the reason thrown is EIO, never code 0, "Success".
TEST_F(CppReadTest, AReadErrorWithoutAnErrnoThrowsIoError)
{
    cookie_io_functions_t io{};
    io.read = [](void *, char *, std::size_t) -> ssize_t {
        errno = 0;
        return -1;
    };
    for (const auto &read : std::vector<std::function<void(std::FILE *)>>{
             [](std::FILE *stream) { zel::ComputerList::read(stream); },
             [](std::FILE *stream) { zel::flat_image(stream, 100); }}) {
        std::FILE *stream = fopencookie(nullptr, "r", io);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(code_thrown([&] { read(stream); }), std::errc::io_error);
        std::fclose(stream);
    }
}
#endif

TEST_F(CppReadTest, TheCategoryMapsTheLastErrorCodesToErrc)
{
    const std::error_category &category = zel::error_category();
    EXPECT_EQ(&category, &zel::error_category());
    EXPECT_STREQ(category.name(), "ZelComputerItem");
    EXPECT_EQ(zel_code(8), std::errc::not_enough_memory);
    EXPECT_EQ(zel_code(87), std::errc::invalid_argument);
    EXPECT_EQ(zel_code(122), std::errc::no_buffer_space);
    EXPECT_NE(zel_code(8), std::errc::invalid_argument);
    EXPECT_EQ(zel_code(5).default_error_condition().category(), category) << "unknown codes stay ours";
    for (int code : {8, 87, 122, 5})
        EXPECT_FALSE(category.message(code).empty());
    EXPECT_NE(category.message(8), category.message(122));
}

using CppEditTest = ZelTest;

// Each edit on the wrapper and on a C list read from the same text, side by
// side: the same lists after every step; the wrapper's bool says whether a
// computer went.
TEST_F(CppEditTest, AddAndRemoveMatchTheCFunctions)
{
    const std::string text = "10.0.0.1\tone\n10.0.0.2\ttwo\n10.0.0.3\tthree\n10.0.0.2\ttwin\n";
    const List c_list = read_list(text);
    const Stream stream{text};
    zel::ComputerList list = zel::ComputerList::read(stream);

    enum Kind { kAdd, kRemoveIp, kRemove };
    struct Step {
        Kind kind;
        const char *first;
        const char *second;
        bool went;
    };
    const Step steps[] = {
        {kAdd, "four", "10.0.0.4", false},   // appended
        {kAdd, "ONE", "10.0.0.1", false},    // renamed, case matters
        {kAdd, "ONE", "10.0.0.1", false},    // the same name: nothing changes
        {kRemoveIp, "10.0.0.2", nullptr, true},  // the first of two
        {kRemoveIp, "10.0.0.2", nullptr, true},  // then the second
        {kRemoveIp, "10.0.0.2", nullptr, false},
        {kRemove, "THREE", nullptr, true},   // by name in other case
        {kRemove, "10.0.0.4", nullptr, true},    // by IP address
        {kRemove, "nobody", nullptr, false},
        {kRemove, "one", nullptr, true},
        {kAdd, "again", "10.0.0.9", false},  // into an emptied list
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.first);
        bool went = false;
        switch (step.kind) {
        case kAdd:
            ASSERT_EQ(ZelAddComputerItem(c_list.get(), step.first, step.second), 1);
            list.add(step.first, step.second);
            break;
        case kRemoveIp:
            ASSERT_EQ(ZelRemoveComputerItem(c_list.get(), step.first, step.first), 1);
            went = list.remove_ip(step.first);
            break;
        case kRemove:
            ASSERT_EQ(ZelRemoveComputerItem2(c_list.get(), step.first), 1);
            went = list.remove(step.first);
            break;
        }
        EXPECT_EQ(went, step.went);
        EXPECT_EQ(computers_in(list), computers_of(*c_list));
        expect_well_formed(*list.get());
    }
    EXPECT_EQ(computers_in(list), (Computers{{"10.0.0.9", "again"}}));

    // Names taken from the list itself, as the C function allows: another
    // item's, and the tail of the item's own.
    list.add("beta", "10.0.0.10");
    list.add(list[1].name.data() + 1, "10.0.0.9");
    list.add(list[1].name.data() + 2, "10.0.0.10");
    EXPECT_EQ(computers_in(list), (Computers{{"10.0.0.9", "eta"}, {"10.0.0.10", "ta"}}));
}

// The calls that ask ZelCommon for blocks, each on a list read from text
// when it starts with one; file holds text.
struct Operation {
    const char *name;
    bool starts_with_a_list;
    bool fails_when_no_block_comes; // else only lines go (the flat image)
    std::function<void(zel::ComputerList &)> run;
};

std::vector<Operation> operations_on(const std::string &text, const TempFile &file)
{
    return {
        {"construct", false, true, [](zel::ComputerList &) { zel::ComputerList made; }},
        {"read stream", false, true, [text](zel::ComputerList &) {
             const Stream stream{text};
             zel::ComputerList::read(stream);
         }},
        {"read file", false, true, [&file](zel::ComputerList &) { zel::ComputerList::read(file.path()); }},
        {"flat image", false, false, [&file](zel::ComputerList &) { zel::flat_image(file.path()); }},
        {"add new", true, true, [](zel::ComputerList &list) { list.add("four", "10.0.0.4"); }},
        {"rename", true, true, [](zel::ComputerList &list) { list.add("a longer name", "10.0.0.2"); }},
        {"add to moved-from", false, true, [](zel::ComputerList &list) {
             zel::ComputerList taken = std::move(list);
             static_cast<void>(taken);
             list.add("four", "10.0.0.4");
         }},
    };
}

const std::string kEditText = "10.0.0.1\tone\n\n10.0.0.2\ttwo\r\n10.0.0.3\tthree\n";

// Each request to ZelCommon that an operation makes, failed in turn: the
// operation throws not_enough_memory in the library's category, the list is
// as it was, and nothing is left allocated. A fault that no longer fires
// ends the sweep.
TEST_F(CppEditTest, EveryFailingRequestThrowsAndChangesNothing)
{
    const std::string &text = kEditText;
    const TempFile file{text};
    const std::vector<Operation> operations = operations_on(text, file);
    for (const Operation &operation : operations) {
        SCOPED_TRACE(operation.name);
        long failed = 0;
        for (long nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            const long live = ZelDoubleLiveBlocks();
            bool fired = false;
            {
                zel::ComputerList list{nullptr};
                if (operation.starts_with_a_list) {
                    const Stream stream{text};
                    list = zel::ComputerList::read(stream);
                }
                const ZelComputerList *record = list.get();
                const Computers before = computers_in(list);
                ZelDoubleReset();
                ZelDoubleFailRequest(nth);
                try {
                    operation.run(list);
                } catch (const std::system_error &failure) {
                    fired = true;
                    EXPECT_EQ(failure.code(), zel_code(8));
                    EXPECT_EQ(failure.code(), std::errc::not_enough_memory);
                }
                const bool armed_request_came = ZelDoubleRequests() >= nth;
                ZelDoubleReset();
                EXPECT_EQ(fired, armed_request_came) << "a failed request must throw, and only one";
                if (fired) {
                    EXPECT_EQ(list.get(), record);
                    EXPECT_EQ(computers_in(list), before);
                    if (list.get() != nullptr)
                        expect_well_formed(*list.get());
                }
            }
            EXPECT_EQ(ZelDoubleLiveBlocks(), live) << "blocks leaked";
            if (!fired)
                break;
            ++failed;
        }
        EXPECT_GT(failed, 0) << "no request was failed";
    }

    // Null texts fail as the C functions do, with the list untouched.
    zel::ComputerList list = zel::ComputerList::read(file.path());
    const Computers before = computers_in(list);
    EXPECT_EQ(code_thrown([&] { list.add(nullptr, "10.0.0.9"); }), zel_code(87));
    EXPECT_EQ(code_thrown([&] { list.add("nine", nullptr); }), std::errc::invalid_argument);
    EXPECT_EQ(code_thrown([&] { list.remove_ip(nullptr); }), zel_code(87));
    EXPECT_EQ(code_thrown([&] { list.remove(nullptr); }), zel_code(87));
    EXPECT_EQ(computers_in(list), before);
}

// A ZelCommon that fails without setting a last-error code: the calls
// whose C function reports the failure still throw not_enough_memory.
TEST_F(CppEditTest, AFailureThatSetsNoCodeStillThrowsNotEnoughMemory)
{
    ZelDoubleSetFailureCode(0);
    ZelDoubleFailFrom(1);
    SetLastError(0);
    EXPECT_EQ(ZelAlloc(8), nullptr);
    EXPECT_EQ(GetLastError(), 0u) << "the double must fail silently here";
    ZelDoubleReset();

    const TempFile file{kEditText};
    for (const Operation &operation : operations_on(kEditText, file)) {
        if (!operation.fails_when_no_block_comes)
            continue;
        SCOPED_TRACE(operation.name);
        zel::ComputerList list{nullptr};
        if (operation.starts_with_a_list) {
            const Stream stream{kEditText};
            list = zel::ComputerList::read(stream);
        }
        const Computers before = computers_in(list);
        ZelDoubleSetFailureCode(0);
        ZelDoubleFailFrom(1);
        const std::error_code code = code_thrown([&] { operation.run(list); });
        const long failures = ZelDoubleFailures();
        ZelDoubleReset();
        EXPECT_GT(failures, 0);
        EXPECT_EQ(code, zel_code(8));
        EXPECT_EQ(computers_in(list), before);
    }
}

// Texts as const char *, std::string and std::string_view (a view of part
// of a longer text), and texts with a NUL inside, which add refuses as a
// text a list cannot hold and the removals as one no computer has (87).
TEST_F(CppEditTest, EditsTakeEveryKindOfTextAndRefuseOneWithANul)
{
    const Stream stream{"10.0.0.1\tone\n10.0.0.2\ttwo\n"};
    zel::ComputerList list = zel::ComputerList::read(stream);
    const std::string line = "10.0.0.3\tthree";
    const std::string_view ip = std::string_view{line}.substr(0, 8);
    const std::string_view name = std::string_view{line}.substr(9, 4);
    list.add(name, ip);
    list.add(std::string{"TWO"}, std::string{"10.0.0.2"});
    list.add(std::string_view{"ONE"}, "10.0.0.1");
    EXPECT_EQ(computers_in(list),
              (Computers{{"10.0.0.1", "ONE"}, {"10.0.0.2", "TWO"}, {"10.0.0.3", "thre"}}));
    EXPECT_TRUE(list.remove_ip(ip));
    EXPECT_TRUE(list.remove(std::string{"one"}));
    EXPECT_FALSE(list.remove(std::string_view{line}.substr(0, 7))) << "10.0.0. is no one's";
    EXPECT_EQ(computers_in(list), (Computers{{"10.0.0.2", "TWO"}}));

    const std::string two_cut = std::string{"10.0.0.2"} + '\0' + "9";
    const std::string name_cut = std::string{"TWO"} + '\0';
    const Computers before = computers_in(list);
    const std::vector<std::pair<const char *, std::function<void()>>> adds{
        {"add, name", [&] { list.add(name_cut, "10.0.0.2"); }},
        {"add, name view", [&] { list.add(std::string_view{name_cut}, "10.0.0.9"); }},
        {"add, ip", [&] { list.add("nine", two_cut); }},
        {"add, ip view", [&] { list.add("nine", std::string_view{two_cut}); }},
    };
    for (const auto &[what, add] : adds) {
        SCOPED_TRACE(what);
        EXPECT_THROW(add(), zel::RefusedComputer);
        EXPECT_EQ(computers_in(list), before);
    }
    const std::vector<std::pair<const char *, std::function<void()>>> edits{
        {"remove", [&] { list.remove(two_cut); }},
        {"remove, view", [&] { list.remove(std::string_view{name_cut}); }},
        {"remove_ip", [&] { list.remove_ip(two_cut); }},
        {"remove_ip, view", [&] { list.remove_ip(std::string_view{two_cut}); }},
    };
    for (const auto &[what, edit] : edits) {
        SCOPED_TRACE(what);
        EXPECT_EQ(code_thrown(edit), zel_code(87));
        EXPECT_EQ(computers_in(list), before);
    }
}

// What a list file can hold, each refusal at its edge, and add refusing the
// same texts with the same reason, the list unchanged.
TEST_F(CppEditTest, CheckComputerRefusesWhatALineCannotGiveBack)
{
    using zel::Refusal;
    const std::string ip = "10.0.0.9";
    // The longest name whose line, TAB and LF counted, fits.
    const std::string longest(ZEL_MAX_LINE_BYTES - ip.size() - 2, 'n');
    struct Case {
        std::string ip;
        std::string name;
        std::size_t computers_if_new;
        Refusal refusal;
    };
    const Case cases[] = {
        {ip, "pc-a", 0, Refusal::none},
        {ip, longest, 0, Refusal::none},
        {ip, longest + 'n', 0, Refusal::line_too_long},
        {std::string(5000, '1'), "x", 0, Refusal::line_too_long},
        {ip, std::string(5000, 'n'), 0, Refusal::line_too_long},
        {"", "x", 0, Refusal::empty_ip},
        {ip, "", 0, Refusal::empty_name},
        {"", "", 0, Refusal::empty_ip},
        {std::string{"10\0", 3}, "x", 0, Refusal::nul_in_ip},
        {"10\r", "x", 0, Refusal::cr_in_ip},
        {"10\n", "x", 0, Refusal::lf_in_ip},
        {"10\t", "x", 0, Refusal::tab_in_ip},
        {"10\t\r", "x", 0, Refusal::tab_in_ip}, // the first byte that is refused
        {ip, std::string{"a\0b", 3}, 0, Refusal::nul_in_name},
        {ip, "a\rb", 0, Refusal::cr_in_name},
        {ip, "a\nb", 0, Refusal::lf_in_name},
        {ip, "a\tb", 0, Refusal::tab_in_name},
        {"1\n", "a\tb", 0, Refusal::lf_in_ip}, // the IP address first
        {ip, "x", ZEL_MAX_LIST_ITEMS - 1, Refusal::none},
        {ip, "x", ZEL_MAX_LIST_ITEMS, Refusal::list_full},
        {ip, "a\tb", ZEL_MAX_LIST_ITEMS, Refusal::tab_in_name}, // texts before room
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ip) + " " + testing::PrintToString(c.name) + " " +
                     std::to_string(c.computers_if_new));
        EXPECT_EQ(zel::check_computer(c.ip, c.name, c.computers_if_new), c.refusal);
        EXPECT_EQ(std::string_view{zel::reason(c.refusal)}.empty(), c.refusal == Refusal::none);
        if (c.computers_if_new != 0)
            continue;
        const Stream stream{"10.0.0.1\tone\n"};
        zel::ComputerList list = zel::ComputerList::read(stream);
        const Computers before = computers_in(list);
        if (c.refusal == Refusal::none) {
            list.add(c.name, c.ip);
            EXPECT_EQ(computers_in(list), before + Computers({{c.ip, c.name}}));
            continue;
        }
        try {
            list.add(c.name, c.ip);
            ADD_FAILURE() << "add took it";
        } catch (const zel::RefusedComputer &refused) {
            EXPECT_EQ(refused.refusal(), c.refusal);
            EXPECT_STREQ(refused.what(), zel::reason(c.refusal));
        }
        EXPECT_EQ(computers_in(list), before);
    }
    static_assert(zel::check_computer("10.0.0.1", "pc-a") == Refusal::none);
    static_assert(zel::check_computer("10.0.0.1", "pc\ta") == Refusal::tab_in_name);

    // Every reason its own.
    std::vector<std::string> reasons;
    for (int r = static_cast<int>(Refusal::empty_ip); r <= static_cast<int>(Refusal::list_full); ++r)
        reasons.emplace_back(zel::reason(static_cast<Refusal>(r)));
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(std::adjacent_find(reasons.begin(), reasons.end()), reasons.end());
}

// A list of ZEL_MAX_LIST_ITEMS computers takes no new one, but a rename.
TEST_F(CppEditTest, AFullListRefusesANewComputerAndRenames)
{
    std::string text;
    for (int i = 0; i < ZEL_MAX_LIST_ITEMS; ++i)
        text += "10.1." + std::to_string(i) + "\tpc\n";
    const Stream stream{text};
    zel::ComputerList list = zel::ComputerList::read(stream);
    ASSERT_EQ(list.size(), std::size_t{ZEL_MAX_LIST_ITEMS});
    try {
        list.add("one-more", "10.9.9.9");
        ADD_FAILURE() << "add took it";
    } catch (const zel::RefusedComputer &refused) {
        EXPECT_EQ(refused.refusal(), zel::Refusal::list_full);
    }
    EXPECT_EQ(list.size(), std::size_t{ZEL_MAX_LIST_ITEMS});
    EXPECT_FALSE(list.find_ip("10.9.9.9"));
    list.add("renamed", "10.1.7");
    EXPECT_EQ(list[7].name, "renamed");
}

using CppOwnershipTest = ZelTest;

TEST_F(CppOwnershipTest, MovesLeaveTheSourceEmptyAndHarmless)
{
    const Stream stream{"10.0.0.1\tone\n10.0.0.2\ttwo\n"};
    zel::ComputerList source = zel::ComputerList::read(stream);
    const ZelComputerList *record = source.get();

    zel::ComputerList moved{std::move(source)};
    EXPECT_EQ(moved.get(), record);
    EXPECT_EQ(moved.size(), 2u);
    zel::ComputerList assigned;                    // its own empty list goes
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get(), record);

    for (zel::ComputerList *empty : {&source, &moved}) {
        EXPECT_EQ(empty->get(), nullptr);
        EXPECT_TRUE(empty->empty());
        EXPECT_EQ(empty->size(), 0u);
        EXPECT_EQ(empty->begin(), empty->end());
        EXPECT_EQ(empty->find_ip("10.0.0.1"), std::nullopt);
        EXPECT_EQ(empty->find("one"), std::nullopt);
        EXPECT_THROW(empty->at(0), std::out_of_range);
        EXPECT_FALSE(empty->remove_ip("10.0.0.1"));
        EXPECT_FALSE(empty->remove("one"));
    }
    source.add("three", "10.0.0.3");               // gets a list of its own
    EXPECT_EQ(computers_in(source), (Computers{{"10.0.0.3", "three"}}));
    EXPECT_EQ(computers_in(assigned), (Computers{{"10.0.0.1", "one"}, {"10.0.0.2", "two"}}));
    moved = std::move(source);
    EXPECT_EQ(moved.size(), 1u);

    const TempFile file{"10.0.0.1\tone\n"};
    zel::FlatImage image = zel::flat_image(file.path());
    const std::byte *bytes = image.data();
    zel::FlatImage taken{std::move(image)};
    EXPECT_EQ(taken.data(), bytes) << "the buffer stays put";
    EXPECT_EQ(ZelFindItem_EqualIP("10.0.0.1", taken.list().items, taken.list().count), 0);
    EXPECT_EQ(image.data(), nullptr);
    EXPECT_EQ(image.size(), 0u);
    EXPECT_EQ(image.list().count, 0);
    EXPECT_EQ(ZelFindItem_EqualIP("10.0.0.1", image.list().items, image.list().count), -1);
    image = std::move(taken);
    EXPECT_EQ(image.list().count, 1);
    EXPECT_EQ(taken.size(), 0u);
}

TEST_F(CppOwnershipTest, ReleaseAndGetMixWithTheCFunctions)
{
    zel::ComputerList list;
    ASSERT_NE(list.get(), nullptr);
    EXPECT_EQ(list.get()->count, 0);
    EXPECT_EQ(list.get()->items, nullptr);
    ASSERT_EQ(ZelAddComputerItem(list.get(), "one", "10.0.0.1"), 1);
    EXPECT_EQ(computers_in(list), (Computers{{"10.0.0.1", "one"}}));

    ZelComputerList *raw = list.release();
    EXPECT_EQ(list.get(), nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ZelFindItem_EqualIP("10.0.0.1", raw->items, raw->count), 0);
    const long live = ZelDoubleLiveBlocks();
    {
        const zel::ComputerList owner{raw};        // owns it again
        EXPECT_EQ(owner.size(), 1u);
    }
    EXPECT_EQ(ZelDoubleLiveBlocks(), live - 5) << "the record, its array, the item, its two texts";

    raw = list.release();                          // none: null
    EXPECT_EQ(raw, nullptr);
    const Stream stream{"10.0.0.2\ttwo\n"};
    ZelComputerList *made = nullptr;
    ASSERT_EQ(ZelCreateComputerList(stream, &made), 1);
    list = zel::ComputerList{made};
    EXPECT_EQ(list.find("TWO"), 0u);
}

using CppViewTest = ZelTest;

// A list's view, a flat image's and views of a C list agree with the C
// lookups on the same computers; the list's own calls are its view's.
TEST_F(CppViewTest, ViewsOfAListAnImageAndACListAgree)
{
    const List c_list = read_list(kMixedFile);
    const Stream stream{kMixedFile};
    const zel::ComputerList list = zel::ComputerList::read(stream);
    const Stream again{kMixedFile};
    const zel::FlatImage image = zel::flat_image(again, kMixedFile.size());
    const Computers expected = computers_of(*c_list);
    ASSERT_EQ(expected.size(), 7u);

    const std::pair<const char *, zel::ComputerView> views[] = {
        {"list", list.view()},
        {"image", image.view()},
        {"C list", zel::ComputerView{*c_list}},
        {"C array", zel::ComputerView{c_list->items, c_list->count}},
    };
    for (const auto &[name, view] : views) {
        SCOPED_TRACE(name);
        ASSERT_EQ(view.size(), expected.size());
        EXPECT_FALSE(view.empty());
        EXPECT_EQ(computers_in(view), expected);
        EXPECT_EQ(view.end() - view.begin(), 7);
        for (std::size_t i = 0; i < view.size(); ++i) {
            EXPECT_EQ(view[i], view.at(i));
            EXPECT_EQ(Computer(view[i].ip, view[i].name), expected[i]);
        }
        EXPECT_THROW(view.at(view.size()), std::out_of_range);
        for (const char *probe : {"10.0.0.7", "same", "PC-B", "10.0.0.6", "backup", "nobody", ""}) {
            SCOPED_TRACE(probe);
            EXPECT_EQ(as_c(view.find_ip(probe)), ZelFindItem_EqualIP(probe, c_list->items, c_list->count));
            EXPECT_EQ(as_c(view.find(probe)), ZelFindItem_Similar(probe, c_list->items, c_list->count));
        }
    }
    EXPECT_EQ(list.begin(), list.view().begin());
    EXPECT_EQ(list.end(), list.view().end());
    EXPECT_EQ(list.view().items(), list.get()->items);
    EXPECT_EQ(image.view().items(), image.list().items);

    // A shorter count views a prefix; its lookups stop there.
    const zel::ComputerView prefix{c_list->items, 2};
    EXPECT_EQ(computers_in(prefix), Computers(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(prefix.find("same"), std::nullopt);
    EXPECT_EQ(prefix.find("pc-b"), 1u);

    const zel::ComputerList none{nullptr};
    zel::FlatImage moved = zel::flat_image(Stream{"10.0.0.1\tone\n"}, 13);
    const zel::FlatImage taken{std::move(moved)};
    const std::pair<const char *, zel::ComputerView> empty_views[] = {
        {"default", zel::ComputerView{}},
        {"null array", zel::ComputerView{nullptr, 5}},
        {"negative count", zel::ComputerView{c_list->items, -1}},
        {"zero count", zel::ComputerView{c_list->items, 0}},
        {"no list", none.view()},
        {"moved-from image", moved.view()},
    };
    for (const auto &[name, view] : empty_views) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(view.empty());
        EXPECT_EQ(view.size(), 0u);
        EXPECT_EQ(view.count(), 0);
        EXPECT_EQ(view.begin(), view.end());
        EXPECT_EQ(view.find("one"), std::nullopt);
        EXPECT_EQ(view.find_ip("10.0.0.1"), std::nullopt);
        EXPECT_THROW(view.at(0), std::out_of_range);
    }
    EXPECT_EQ(taken.view().size(), 1u);
}

// A C array may hold null entries below its count: the view gives an
// empty computer there, and its lookups pass over it as the C ones do.
TEST_F(CppViewTest, ANullEntryIsAnEmptyComputer)
{
    const List c_list = read_list("10.0.0.1\tone\n10.0.0.2\ttwo\n");
    ZelComputerItem *items[] = {c_list->items[0], nullptr, c_list->items[1], nullptr};
    const zel::ComputerView view{items, 3};
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[1], zel::Computer{});
    EXPECT_EQ(view.at(1), zel::Computer{});
    EXPECT_EQ(computers_in(view), (Computers{{"10.0.0.1", "one"}, {"", ""}, {"10.0.0.2", "two"}}));
    EXPECT_EQ(view.find("two"), 2u);
    EXPECT_EQ(view.find_ip("10.0.0.2"), 2u);
}

using CppWriteTest = ZelTest;

// bytes, write and << give the list file's lines, which read back as the
// same computers; the stream is flushed.
TEST_F(CppWriteTest, WriteAndPrintGiveTheListFilesLines)
{
    const std::string text = "10.0.0.5\tPC-A\tspare\n\t\t10.0.0.6\t\tPC-B\r\n\nno tab\n"
                             "192.168.1.21\tbackup";
    const List c_list = read_list(text);
    const std::string expected = lines_of(computers_of(*c_list));
    ASSERT_EQ(expected, "10.0.0.5\tPC-A\n10.0.0.6\tPC-B\n192.168.1.21\tbackup\n");
    const Stream stream{text};
    const zel::ComputerList list = zel::ComputerList::read(stream);
    const Stream image_stream{text};
    const zel::FlatImage image = zel::flat_image(image_stream, text.size());
    EXPECT_EQ(list.bytes(), expected);
    EXPECT_EQ(image.view().bytes(), expected);
    EXPECT_EQ(zel::ComputerList{nullptr}.bytes(), "");

    const TempFile file{""};
    std::FILE *out = open_file(file.path(), "wb");
    ASSERT_NE(out, nullptr);
    list.write(out);
    std::ifstream written{file.path(), std::ios::binary};
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>{written}, {}), expected) << "flushed";
    image.view().write(out);
    zel::ComputerList{nullptr}.write(out);        // no computers, no bytes
    zel::ComputerView{}.write(out);
    std::fclose(out);
    std::ifstream both{file.path(), std::ios::binary};
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>{both}, {}), expected + expected);
    EXPECT_EQ(computers_in(zel::ComputerList::read(file.path())),
              computers_of(*c_list) + computers_of(*c_list));

    std::ostringstream printed;
    printed << list.view();
    EXPECT_EQ(printed.str(), expected);
    std::ostringstream one;
    one << list[2] << '|' << image.view()[0];
    EXPECT_EQ(one.str(), "192.168.1.21\tbackup|10.0.0.5\tPC-A");
}

TEST_F(CppWriteTest, AWriteErrorThrowsTheStreamsReason)
{
    const Stream stream{"10.0.0.1\tone\n10.0.0.2\ttwo\n"};
    const zel::ComputerList list = zel::ComputerList::read(stream);
    EXPECT_EQ(code_thrown([&] { list.write(nullptr); }), zel_code(87));

    // A stream open for reading only.
    const TempFile file{"kept\n"};
    std::FILE *read_only = open_file(file.path(), "rb");
    ASSERT_NE(read_only, nullptr);
    const std::error_code code = code_thrown([&] { list.write(read_only); });
    EXPECT_EQ(code.category(), std::generic_category());
    EXPECT_NE(code.value(), 0);
    std::fclose(read_only);
    std::ifstream kept{file.path(), std::ios::binary};
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>{kept}, {}), "kept\n");

#ifndef _WIN32
    // A full disk, seen only when the buffer goes out: a few lines that
    // stdio holds, and more lines than its buffer.
    std::string many;
    for (int i = 0; i < 4000; ++i)
        many += "10.0.0." + std::to_string(i) + "\thost\n";
    const Stream many_stream{many};
    const zel::ComputerList big = zel::ComputerList::read(many_stream);
    for (const zel::ComputerList *written : {&list, &big}) {
        std::FILE *full = std::fopen("/dev/full", "wb");
        if (full == nullptr)
            GTEST_SKIP() << "no /dev/full";
        EXPECT_EQ(code_thrown([&] { written->write(full); }), std::errc::no_space_on_device);
        std::fclose(full);
    }
#endif
}

// A folder of its own for a write to a path: what a write leaves in it is
// all there is.
class TempFolder : public TempPath {
public:
    TempFolder() : TempPath("zel-cpp-folder", "") { fs::create_directories(path()); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string bytes_of(const fs::path &path)
{
    std::ifstream in{path, std::ios::binary};
    return std::string(std::istreambuf_iterator<char>{in}, {});
}

void put_bytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out{path, std::ios::binary};
    out << bytes;
}

// write(path) replaces the file: a new file renamed over the old one, with
// its mode; a missing file is made.
TEST_F(CppWriteTest, WriteToAPathReplacesTheFile)
{
    const Stream stream{"10.0.0.1\tone\n10.0.0.2\ttwo\n"};
    const zel::ComputerList list = zel::ComputerList::read(stream);
    const TempFolder folder;
    const fs::path file = folder.path() / "l.txt";
    put_bytes(file, "10.0.0.9\told, and longer than the list\n");
#ifndef _WIN32
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
#endif
    list.write(file);
    EXPECT_EQ(bytes_of(file), "10.0.0.1\tone\n10.0.0.2\ttwo\n");
#ifndef _WIN32
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed over the old one";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
#endif
    list.view().write(folder.path() / "made.txt");
    EXPECT_EQ(bytes_of(folder.path() / "made.txt"), bytes_of(file));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"l.txt", "made.txt"}));
}

// A list read from a file may hold a computer whose line the file would
// not give back as it is: write(path) refuses it, naming it, and writes
// nothing (a rewrite would change the list behind its caller's back).
TEST_F(CppWriteTest, AComputerTheFileWouldNotGiveBackIsNotWritten)
{
    struct Case {
        const char *name;
        std::string read;
        zel::Refusal refusal;
    };
    const Case cases[] = {
        {"a name that ends in a CR", "10.0.0.2\tok\n10.0.0.1\tpc\r\tspare\n", zel::Refusal::cr_in_name},
        {"a piece of 4095 bytes", "10.0.0.1\t" + std::string(4086, 'x') + "\n", zel::Refusal::line_too_long},
    };
    const std::string old = "10.0.0.9\told\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const zel::ComputerList list = zel::ComputerList::read(Stream{c.read});
        ASSERT_FALSE(list.empty());
        const TempFolder folder;
        const fs::path file = folder.path() / "l.txt";
        put_bytes(file, old);
        try {
            list.write(file);
            ADD_FAILURE() << "written: " << bytes_of(file);
        } catch (const zel::RefusedComputer &refused) {
            EXPECT_EQ(refused.refusal(), c.refusal);
            EXPECT_NE(std::string(refused.what()).find(file.string()), std::string::npos) << refused.what();
        }
        EXPECT_EQ(bytes_of(file), old);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"l.txt"}));
    }
}

// A NUL in a path, which the C library would take for the path's end:
// the reads and write(path) refuse it, and "keep" stays as it was.
TEST_F(CppWriteTest, APathHoldingANulIsRefusedAndTouchesNothing)
{
    const TempFolder folder;
    const std::string old = "10.0.0.1\told\n";
    put_bytes(folder.path() / "keep", old);
    const fs::path path = folder.path() / std::string("keep\0.bak", 9);
    const zel::ComputerList list = zel::ComputerList::read(Stream{"10.0.0.2\tnew\n"});
    for (const auto &call : std::vector<std::function<void()>>{
             [&] { zel::ComputerList::read(path); },
             [&] { zel::flat_image(path); },
             [&] { zel::open_binary(path); },
             [&] { list.write(path); }}) {
        try {
            call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::system_error &failure) {
            EXPECT_EQ(failure.code(), std::make_error_code(std::errc::invalid_argument))
                << failure.what();
        }
    }
    EXPECT_EQ(bytes_of(folder.path() / "keep"), old);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"keep"}));
}

// A write that cannot be done throws and leaves the old file whole and no
// new file: a file with two links, and (POSIX) one past the file-size
// limit, in a process of its own, with SIGXFSZ as a shell leaves it.
TEST_F(CppWriteTest, AFailedWriteToAPathLeavesTheOldFileAndNoNewOne)
{
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "10.0.1." + std::to_string(i) + "\thost\n";
    const Stream stream{many};
    const zel::ComputerList list = zel::ComputerList::read(stream);
    const std::string old = "10.0.0.1\told\n";

    const TempFolder linked;
    put_bytes(linked.path() / "l.txt", old);
    fs::create_hard_link(linked.path() / "l.txt", linked.path() / "second.txt");
    try {
        list.write(linked.path() / "l.txt");
        ADD_FAILURE() << "a file with two links was replaced";
    } catch (const zel::file::Failure &failure) {
        EXPECT_EQ(failure.trouble, zel::file::Trouble::refused);
        EXPECT_EQ(failure.code(), std::errc::operation_not_permitted);
        EXPECT_NE(std::string(failure.what()).find("2 hard links"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(bytes_of(linked.path() / "l.txt"), old);
    EXPECT_EQ(linked.names(), (std::vector<std::string>{"l.txt", "second.txt"}));

#ifndef _WIN32
    const TempFolder limited;
    const fs::path file = limited.path() / "l.txt";
    put_bytes(file, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            list.write(file);
        } catch (const zel::file::Failure &failure) {
            _exit(failure.code() == std::errc::file_too_large ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(bytes_of(file), old);
    EXPECT_EQ(limited.names(), (std::vector<std::string>{"l.txt"}));
#endif
}

#ifndef _WIN32
// A program may run with its standard descriptors closed: no file of a
// write(path) may become one, or a stray write to standard output or error
// would land in the list. Here 0, 1 and 2 are written to while the
// transaction waits for the lock of another edit (this process's), until
// it gives up: the file stays as it was.

TEST_F(CppWriteTest, NoFileOfAWriteBecomesAStandardDescriptor)
{
    const TempFolder folder;
    const fs::path file = folder.path() / "l.txt";
    const std::string old = "10.0.0.1\told\n";
    put_bytes(file, old);
    const int held = open(file.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int fd = 0; fd <= 2; ++fd)
            close(fd);
        zel::file::Options options;
        options.label = "l.txt";
        options.wait_seconds = 0.3;
        options.interrupted = [] {
            for (int fd = 0; fd <= 2; ++fd)
                static_cast<void>(write(fd, "stray\n", 6));
            return false;
        };
        try {
            zel::file::replace_file(file, "10.0.0.2\tnew\n", options);
        } catch (const zel::file::Failure &failure) {
            _exit(failure.trouble == zel::file::Trouble::locked ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " (1: another failure; 2: written)";
    EXPECT_EQ(bytes_of(file), old);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"l.txt"}));
}

#ifdef __linux__
// The same with another thread writing to 0, 1 and 2 all the while, as a
// program's logging would: not even in the moment after an open may a
// descriptor of the transaction be one of them.
TEST_F(CppWriteTest, NoStrayWriteOfAnotherThreadLandsInTheList)
{
    const TempFolder folder;
    const fs::path file = folder.path() / "l.txt";
    put_bytes(file, "10.0.0.1\told\n");
    const zel::ComputerList list = zel::ComputerList::read(Stream{"10.0.0.2\tnew\n"});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int fd = 0; fd <= 2; ++fd)
            close(fd);
        int failed = 0;
        // The first write before the thread begins: its holding of 0, 1 and
        // 2 and a stray write to one of them would race on their own (a
        // thread sanitizer says so).
        try {
            list.write(file);
        } catch (const std::exception &) {
            ++failed;
        }
        std::atomic<bool> done{false};
        std::thread stray([&done] {
            while (!done)
                for (int fd = 0; fd <= 2; ++fd)
                    static_cast<void>(write(fd, "stray\n", 6));
        });
        for (int round = 0; round < 3000; ++round) {
            try {
                list.write(file);
            } catch (const std::exception &) {
                ++failed;
            }
        }
        done = true;
        stray.join();
        _exit(failed == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " (1: a write failed)";
    EXPECT_EQ(bytes_of(file), "10.0.0.2\tnew\n");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"l.txt"}));
}
#endif
#endif

#ifdef __linux__
// Writes from several threads at once, each of its own file: each new file
// gets its own old one's extended attributes, with nothing shared between
// the copies (the thread sanitizer's build sees any).
TEST_F(CppWriteTest, WritesFromSeveralThreadsKeepEachFilesOwnAttributes)
{
    if (!zel::file::copies_acls())
        GTEST_SKIP() << "built without libacl and libattr: a file with attributes is refused";
    const Stream stream{"10.0.0.1\tone\n"};
    const zel::ComputerList list = zel::ComputerList::read(stream);
    const TempFolder folder;
    constexpr int writers = 4;
    std::vector<fs::path> files;
    for (int i = 0; i < writers; ++i) {
        files.push_back(folder.path() / ("l" + std::to_string(i) + ".txt"));
        put_bytes(files.back(), "10.0.0.9\told\n");
        const std::string value = "writer " + std::to_string(i);
        if (setxattr(files.back().c_str(), "user.origin", value.data(), value.size(), 0) != 0)
            GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (const fs::path &file : files)
        threads.emplace_back([&list, &failed, file] {
            // A throw would end the test program, not fail the test.
            try {
                for (int round = 0; round < 20; ++round)
                    list.write(file);
            } catch (const std::exception &) {
                ++failed;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    for (int i = 0; i < writers; ++i) {
        char value[64] = {};
        const ssize_t size = getxattr(files[i].c_str(), "user.origin", value, sizeof value - 1);
        EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0),
                  "writer " + std::to_string(i));
        EXPECT_EQ(bytes_of(files[i]), "10.0.0.1\tone\n");
    }
    EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(writers)) << "no new file left";
}
#endif

#ifndef _WIN32
// What run gives in a process of its own, ended after 20 s: "ok" and the
// computers' lines, "error" and the code thrown, or how the process ended.
std::string in_a_process_of_its_own(const std::function<std::string()> &run)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        alarm(20);
        std::string result;
        try {
            result = "ok\n" + run();
        } catch (const std::system_error &failure) {
            result = "error " + std::string(failure.code().category().name()) + " " +
                     std::to_string(failure.code().value());
        }
        const ssize_t wrote = write(ends[1], result.data(), result.size());
        _exit(wrote == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::string result;
    char block[4096];
    for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;)
        result.append(block, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return result;
}

// A process that writes bytes into the FIFO, again and again if endless,
// until it has no reader.
pid_t feed(const fs::path &fifo, const std::string &bytes, bool endless)
{
    const pid_t feeder = fork();
    if (feeder == 0) {
        signal(SIGPIPE, SIG_DFL);
        const int fd = open(fifo.c_str(), O_WRONLY);
        std::string block = bytes;
        while (endless && block.size() < 65536)
            block += bytes;
        do {
            for (std::size_t at = 0; at < block.size();) {
                const ssize_t wrote = write(fd, block.data() + at, block.size() - at);
                if (wrote <= 0)
                    _exit(0);
                at += static_cast<std::size_t>(wrote);
            }
        } while (endless);
        _exit(0);
    }
    return feeder;
}

// What is not a regular file may never end (a device, a FIFO): the reads
// of a path take no more of one than the largest list file and throw EFBIG
// for one that holds more, at once rather than reading for ever; one that
// ends within it reads as a file of the same bytes.
TEST_F(CppReadTest, ASourceThatMayNeverEndIsReadNoFurtherThanAListFileCanBe)
{
    const TempFolder folder;
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string too_large = "error generic " + std::to_string(EFBIG);
    const std::string whole = "ok\n" + lines_of(computers_of(*read_list(kMixedFile)));
    const auto list_of = [](const fs::path &path) {
        return [path] { return lines_of(computers_in(zel::ComputerList::read(path))); };
    };
    const auto image_of = [](const fs::path &path) {
        return [path] { return lines_of(computers_in(zel::flat_image(path).view())); };
    };
    struct Case {
        const char *name;
        std::function<std::string()> read;
        std::optional<std::string> fed; // into the FIFO
        bool endless;
        std::string expected;
    };
    const Case cases[] = {
        {"list of /dev/zero", list_of("/dev/zero"), std::nullopt, false, too_large},
        {"image of /dev/zero", image_of("/dev/zero"), std::nullopt, false, too_large},
        {"list of yes", list_of(fifo), "y\n", true, too_large},
        {"image of yes", image_of(fifo), "y\n", true, too_large},
        {"list of a FIFO that ends", list_of(fifo), kMixedFile, false, whole},
        {"image of a FIFO that ends", image_of(fifo), kMixedFile, false, whole},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t feeder = c.fed ? feed(fifo, *c.fed, c.endless) : -1;
        EXPECT_EQ(in_a_process_of_its_own(c.read), c.expected);
        if (feeder > 0) {
            kill(feeder, SIGKILL);
            waitpid(feeder, nullptr, 0);
        }
    }
}
#endif

// Both texts, byte for byte: case and every byte count.
TEST(CppComputer, EqualIsBothTextsByteForByte)
{
    const std::string name = "PC-A";
    const std::string ip = "10.0.0.5";
    const zel::Computer computer{name, ip};
    struct Case {
        zel::Computer other;
        bool equal;
    };
    const std::string name_copy = name;
    const Case cases[] = {
        {{name_copy, "10.0.0.5"}, true},          // other storage, same bytes
        {{"pc-a", "10.0.0.5"}, false},            // case differs
        {{"PC-A", "10.0.0.50"}, false},
        {{"PC-", "10.0.0.5"}, false},
        {{"10.0.0.5", "PC-A"}, false},            // swapped
        {{std::string_view{"PC-A\0", 5}, "10.0.0.5"}, false},
        {{"PC-A", ""}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string{c.other.name} + " " + std::string{c.other.ip});
        EXPECT_EQ(computer == c.other, c.equal);
        EXPECT_EQ(c.other == computer, c.equal);
        EXPECT_EQ(computer != c.other, !c.equal);
    }
    EXPECT_TRUE(zel::Computer{} == zel::Computer{});
}


// The flat image bound against the exact need, over files of every kind
// the format has: the bound must cover each one, and must equal the need of
// the worst file of its length, the densest short lines, up to 4096 items
// and at the top (4096 pieces of 4095 bytes).
constexpr std::size_t kPointer = sizeof(ZelComputerItem *);
constexpr std::size_t kHeader = sizeof(ZelComputerList);

struct BoundCase {
    std::string name;
    std::string bytes;
    bool worst;            // no file of this length needs more
    bool as_file;          // also through zel::flat_image
    std::size_t slack = 0; // else, when not 0: the bound is at most this above the need
};

std::string repeat(const std::string &line, std::size_t times)
{
    std::string out;
    out.reserve(line.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += line;
    return out;
}

std::vector<BoundCase> bound_cases()
{
    std::vector<BoundCase> cases;
    // The densest items: four bytes a line, three for a last line without
    // its end. Every prefix is the worst of its length but those of 1 and 2
    // bytes, which hold no item at all.
    const std::string dense = repeat("a\tb\n", 4200);
    for (std::size_t bytes = 0; bytes <= 130; ++bytes)
        cases.push_back({"dense prefix " + std::to_string(bytes), dense.substr(0, bytes),
                         bytes != 1 && bytes != 2, false});
    for (std::size_t bytes : {3999u, 4000u, 16382u, 16383u, 16384u, 16385u, 16800u})
        cases.push_back({"dense prefix " + std::to_string(bytes), dense.substr(0, bytes), true,
                         bytes == 16384u});
    cases.push_back({"dense lines and three empty ones", repeat("a\tb\n", 50) + "\n\n\n", false, false});

    // 4095-byte pieces, each an item with the most text a piece can hold.
    const std::string piece = "a\t" + std::string(4093, 'x');
    for (std::size_t pieces : {1u, 2u, 3u})
        cases.push_back({std::to_string(pieces) + " pieces", repeat(piece, pieces), false, true});
    cases.push_back({"4096 pieces", repeat(piece, 4096), true, true});
    // Pieces, then dense lines up to 4096 items: near the worst where the
    // texts outweigh the records. 4095 pieces and a last line of 3 bytes
    // hold the most lines without an end that a length allows.
    for (std::size_t pieces : {10u, 100u, 1000u, 4095u}) {
        const std::string bytes = repeat(piece, pieces) + repeat("a\tb\n", 4096 - pieces);
        cases.push_back({std::to_string(pieces) + " pieces, then dense lines",
                         bytes.substr(0, bytes.size() - 1), false, pieces == 100u, 4});
    }
    cases.push_back({"pieces with line ends", repeat(piece + "\n", 3), false, false});
    const std::string dense_piece = repeat(piece, 2) + repeat("a\tb\n", 300);
    for (std::size_t bytes : {std::size_t{4094}, std::size_t{4095}, std::size_t{4096}, std::size_t{8189},
                                std::size_t{8190}, std::size_t{8191}, std::size_t{8192}, dense_piece.size()})
        cases.push_back({"pieces then dense, " + std::to_string(bytes), dense_piece.substr(0, bytes),
                         false, false});

    // Long lines: the first piece makes an item, the rest have no TAB.
    for (std::size_t length : {4094u, 4095u, 4096u, 8191u, 50000u})
        cases.push_back({"line of " + std::to_string(length),
                         "10.0.0.1\t" + std::string(length - 9, 'n') + "\n10.0.0.2\tb", false, true});

    // Lines without two fields, and lines past the item limit.
    cases.push_back({"empty lines", std::string(5000, '\n'), false, true});
    cases.push_back({"CR LF only", repeat("\r\n", 3000), false, false});
    cases.push_back({"TABs only", repeat("\t\t\t\n", 1000), false, false});
    cases.push_back({"no TAB", repeat("no-tab\n", 1000), false, false});
    cases.push_back({"CRs alone", std::string(100, '\r') + "a\tb" + std::string(100, '\r'), false, false});
    std::string hosts;
    for (int i = 0; i < 4200; ++i) {
        hosts += "192.168." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\thost-" +
                 std::to_string(i) + "\r\n";
        if (i % 7 == 0)
            hosts += "\r\n";
    }
    cases.push_back({"4200 CR LF hosts with empty lines", hosts, false, true});

    // Random files from the bytes the reader cares about, fixed seed.
    std::mt19937 random{20261222};
    for (int file = 0; file < 150; ++file) {
        const std::size_t target = file % 10 == 0 ? random() % 40000 : random() % 3000;
        std::string bytes;
        while (bytes.size() < target) {
            switch (random() % 16) {
            case 0: case 1: case 2: case 3: case 4: bytes += 'a'; break;
            case 5: case 6: case 7: bytes += '\t'; break;
            case 8: case 9: case 10: bytes += '\n'; break;
            case 11: bytes += '\r'; break;
            case 12: bytes += ' '; break;
            case 13: bytes += '\0'; break;
            case 14: bytes += "\r\n"; break;
            default: bytes += std::string(random() % 5000, 'y'); break;
            }
        }
        bytes.resize(target);
        cases.push_back({"random " + std::to_string(file), bytes, false, file % 10 == 0});
    }
    return cases;
}

struct Need {
    std::size_t capacity;  // the least that succeeds
    std::size_t used;
};

// The least capacity with which the C call succeeds on these bytes: taken
// from one roomy call and proven by two more, in buffers of exactly that
// size, that succeed there and fail one byte below.
Need exact_need(const std::string &bytes, std::vector<std::byte> &roomy)
{
    const Stream stream{bytes};
    auto size = static_cast<int32_t>(roomy.size());
    if (ZelText2BinComputerList(stream, roomy.data(), &size) != 1) {
        ADD_FAILURE() << "no image even in " << roomy.size() << " bytes";
        return {0, 0};
    }
    const auto n = static_cast<std::size_t>(reinterpret_cast<const ZelComputerList *>(roomy.data())->count);
    const Need need{std::max(static_cast<std::size_t>(size), kHeader + kPointer * (n + 1) + 4 * kPointer * n),
                    static_cast<std::size_t>(size)};
    for (const std::size_t capacity : {need.capacity, need.capacity - 1}) {
        std::rewind(stream);
        const std::unique_ptr<std::byte[]> buffer{new std::byte[capacity]};
        auto given = static_cast<int32_t>(capacity);
        EXPECT_EQ(ZelText2BinComputerList(stream, buffer.get(), &given), capacity == need.capacity)
            << "capacity " << capacity;
    }
    return need;
}

using CppFlatImageTest = ZelTest;

TEST_F(CppFlatImageTest, TheBoundCoversTheExactNeedOfEveryFileAndMeetsTheWorst)
{
    std::vector<std::byte> roomy(zel::flat_image_bound(UINTMAX_MAX));
    int worst = 0;
    for (const BoundCase &c : bound_cases()) {
        SCOPED_TRACE(c.name);
        const std::size_t bound = zel::flat_image_bound(c.bytes.size());
        EXPECT_EQ(bound, static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(c.bytes.size())));
        const Need need = exact_need(c.bytes, roomy);
        EXPECT_LE(need.capacity, bound) << c.bytes.size() << " bytes";
        if (c.worst) {
            EXPECT_EQ(need.capacity, bound) << c.bytes.size() << " bytes";
            ++worst;
        }
        if (c.slack != 0) {
            EXPECT_LE(bound - need.capacity, c.slack) << c.bytes.size() << " bytes";
        }
        if (c.as_file) {
            const TempFile file{c.bytes};
            EXPECT_EQ(zel::flat_image(file.path()).size(), need.used);
        }
    }
    EXPECT_GT(worst, 100);

    // No file needs more than the top; the bound saturates there, for any
    // length and in C for any integer, negative ones included.
    const std::size_t top = kHeader + kPointer * (4096 + 1) + 2 * kPointer * 4096 + 4096u * 4096u;
    EXPECT_EQ(zel::flat_image_bound(4095u * 4096u), top);
    EXPECT_EQ(zel::flat_image_bound(UINTMAX_MAX), top);
    EXPECT_EQ(zel::flat_image_bound(std::uintmax_t{1} << 40), top);
    EXPECT_EQ(static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(-1)), top);
    EXPECT_EQ(static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(INT32_MAX)), top);
    EXPECT_LT(zel::flat_image_bound(4095u * 4096u - 1), top);
}

// The C++ bound is the macro's formula, without its casts: the same value,
// as a constant and at every length that matters (small ones, around each
// 4095-byte piece and each item count, and at and past the top).
static_assert(zel::flat_image_bound(0) == static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(0)));
static_assert(zel::flat_image_bound(4096) == static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(4096)));
static_assert(zel::flat_image_bound(16773120) == static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(16773120)));
static_assert(zel::flat_image_bound(UINTMAX_MAX) == static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(UINTMAX_MAX)));

TEST_F(CppFlatImageTest, TheCppBoundIsTheMacrosAtEveryLength)
{
    std::vector<std::uintmax_t> lengths;
    for (std::uintmax_t bytes = 0; bytes < 20000; ++bytes)
        lengths.push_back(bytes);
    for (std::uintmax_t piece = 1; piece <= 4097; ++piece)
        for (std::uintmax_t length : {piece * 4095 - 1, piece * 4095, piece * 4095 + 1, piece * 4 * 1024 - 1})
            lengths.push_back(length);
    for (std::uintmax_t bytes = 16773120 - 300; bytes < 16777300; ++bytes)
        lengths.push_back(bytes);
    for (std::uintmax_t bytes : {std::uintmax_t{1} << 31, std::uintmax_t{1} << 32, std::uintmax_t{1} << 40,
                                 UINTMAX_MAX - 1, UINTMAX_MAX})
        lengths.push_back(bytes);
    std::size_t differ = 0;
    for (const std::uintmax_t bytes : lengths)
        if (zel::flat_image_bound(bytes) != static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(bytes)) &&
            ++differ <= 5)
            ADD_FAILURE() << bytes << " bytes: " << zel::flat_image_bound(bytes) << " against "
                          << ZEL_FLAT_IMAGE_BOUND(bytes);
    EXPECT_EQ(differ, 0u);
}

#ifndef _WIN32
// A file with no length, a pipe's end named by /dev/fd: the largest bound,
// and so the whole list.
TEST_F(CppFlatImageTest, AFileWithNoLengthGivesTheWholeList)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const fs::path path = "/dev/fd/" + std::to_string(ends[0]);
    ASSERT_EQ(write(ends[1], kMixedFile.data(), kMixedFile.size()), static_cast<ssize_t>(kMixedFile.size()));
    close(ends[1]);
    std::error_code no_length;
    static_cast<void>(fs::file_size(path, no_length));
    if (!no_length) {
        close(ends[0]);
        GTEST_SKIP() << path << " has a length here";
    }
    const List c_list = read_list(kMixedFile);
    const zel::FlatImage image = zel::flat_image(path);
    close(ends[0]);
    EXPECT_EQ(computers_of(image.list()), computers_of(*c_list));
}
#endif

// Every byte of data() has a value, those the C call leaves alone too (the
// reserved words and, with 64-bit pointers, the padding after count): 0,
// whatever the buffer held. The heap is given a block of the image's size,
// full of another value, just before; it hands the block out again
// (glibc's, from its per-thread cache), or fills fresh blocks itself
// (AddressSanitizer's).
TEST_F(CppFlatImageTest, TheHeadersUnwrittenBytesAreZero)
{
    const std::string text = "10.0.0.1\tone\n10.0.0.2\ttwo\n";
    const std::size_t capacity = zel::flat_image_bound(text.size());
    constexpr std::size_t kItemsAt = offsetof(ZelComputerList, items);
    constexpr std::size_t kCountEnd = offsetof(ZelComputerList, count) + sizeof(int32_t);
    static_assert(kItemsAt == 8 && kCountEnd <= sizeof(ZelComputerList));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Stream stream{text};
        std::byte *used = new std::byte[capacity];
        std::memset(used, 0xA5, capacity);
        delete[] used;
        const zel::FlatImage image = zel::flat_image(stream, text.size());
        ASSERT_GE(image.size(), sizeof(ZelComputerList));
        EXPECT_EQ(image.list().count, 2);
        for (std::size_t at = 0; at < sizeof(ZelComputerList); ++at) {
            if (at < kItemsAt || at >= kCountEnd) {
                EXPECT_EQ(image.data()[at], std::byte{0}) << "byte " << at;
            }
        }
    }
}

} // namespace
} // namespace zeltest
