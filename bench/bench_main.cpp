// The library's work beside its floor (exactly the work its contract asks,
// written plainly in place) and beside what a C++ user would write instead,
// in one run. Run with random interleaving and repetitions (bench/run.sh);
// `zel_bench --calls=CASE:N` runs one case's operation N times for
// callgrind instead (bench/instructions.sh).
#include "ZelCommon.h"
#include "ZelComputerItem.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// n lines of realistic IPv4 addresses and host names of 6 to 20 characters,
// the same for every case of a size.
std::string make_input(int n)
{
    std::mt19937 random{12345u + static_cast<unsigned>(n)};
    std::uniform_int_distribution<int> octet{1, 254};
    std::uniform_int_distribution<int> length{6, 20};
    std::uniform_int_distribution<int> letter{0, 35};
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (int i = 0; i < n; ++i) {
        // Unique addresses: the last two octets count up.
        text += "10." + std::to_string(octet(random)) + "." + std::to_string(i / 254) + "." +
                std::to_string(i % 254 + 1) + "\t";
        const int name_length = length(random);
        text += i % 2 ? "HOST-" : "host-";
        for (int c = 5; c < name_length; ++c)
            text += alphabet[letter(random)];
        text += "\n";
    }
    return text;
}

// The input as a real file, so that every reader reads the same bytes the
// same way (the page cache keeps it in memory). Named by mkstemp, so that
// runs at once never share one.
class InputFile {
public:
    explicit InputFile(int n)
    {
        const char *dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zel-bench-" +
                std::to_string(n) + "-XXXXXX";
        const int fd = mkstemp(path_.data());
        if (fd < 0)
            std::abort();
        FILE *file = fdopen(fd, "wb");
        const std::string text = make_input(n);
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size())
            std::abort();
        std::fclose(file);
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile() { std::remove(path_.c_str()); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

const InputFile &input_file(int n)
{
    static const InputFile f16{16}, f256{256}, f4096{4096};
    return n == 16 ? f16 : n == 256 ? f256 : f4096;
}

// Every reader takes the file in one read of the system, as the contract
// floor's one fread does: a stream's buffer holds the whole input, so the
// figures compare the readers' work, not the stream's block size (4 KiB by
// default, a system call for every 4 KiB).
constexpr std::size_t kStreamBuffer = std::size_t{1} << 18;

FILE *open_input(int n)
{
    // glibc takes a size only with a buffer; these live as long as the run.
    static std::deque<std::vector<char>> buffers;
    std::vector<char> &buffer = buffers.emplace_back(kStreamBuffer);
    FILE *file = std::fopen(input_file(n).path().c_str(), "rb");
    if (file == nullptr || std::setvbuf(file, buffer.data(), _IOFBF, buffer.size()) != 0)
        std::abort();
    return file;
}

// The same for the C++ reader's stream, which owns its buffer.
class InputStream {
public:
    explicit InputStream(int n) : buffer_(kStreamBuffer)
    {
        in_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        in_.open(input_file(n).path(), std::ios::binary);
        if (!in_)
            std::abort();
    }
    std::ifstream &get() { return in_; }

private:
    std::vector<char> buffer_;
    std::ifstream in_;
};

constexpr int32_t kMaxItems = ZEL_MAX_LIST_ITEMS;

// ---- reading ------------------------------------------------------------
// Each operation is kept out of line and named *_once, so that callgrind
// counts it alone (--toggle-collect='*_once*').

[[gnu::noinline]] void zel_read_once(FILE *file)
{
    std::rewind(file);
    ZelComputerList *list = nullptr;
    if (!ZelCreateComputerList(file, &list))
        std::abort();
    benchmark::DoNotOptimize(list->count);
    ZelDeleteComputerList(&list);
}

// The contract floor: exactly the calls the contract asks and nothing
// more, on a file already in memory (one fread): per line a copy into a
// writable 4096-byte buffer, ZelChomp, its length again, the TAB found, the
// record and both texts from ZelCommon; then the array of n + 1 and the
// list record. The input has one TAB a line and no line to skip.
struct FloorText {
    std::vector<char> bytes;
    std::size_t size = 0;
};

FloorText &floor_text()
{
    static FloorText text;
    return text;
}

void floor_fread(FILE *file)
{
    FloorText &text = floor_text();
    if (text.bytes.empty())
        text.bytes.resize(1 << 20);
    std::rewind(file);
    text.size = std::fread(text.bytes.data(), 1, text.bytes.size(), file);
}

int32_t floor_read_items(FILE *file, ZelComputerItem **scratch)
{
    floor_fread(file);
    const char *at = floor_text().bytes.data();
    const char *const end = at + floor_text().size;
    char line[4096];
    int32_t n = 0;
    while (at < end && n < kMaxItems) {
        const auto *lf = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const std::size_t size = lf == nullptr ? static_cast<std::size_t>(end - at)
                                               : static_cast<std::size_t>(lf + 1 - at);
        std::memcpy(line, at, size);
        line[size] = '\0';
        at += size;
        ZelChomp(line);
        const std::size_t length = std::strlen(line);
        auto *tab = static_cast<char *>(std::memchr(line, '\t', length));
        if (tab == nullptr)
            continue;
        *tab = '\0';
        auto *item = static_cast<ZelComputerItem *>(ZelAlloc(sizeof(ZelComputerItem)));
        item->name = ZelStrDup(tab + 1);
        item->ip = ZelStrDup(line);
        scratch[n++] = item;
    }
    return n;
}

void floor_release_items(ZelComputerItem **items, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        ZelFreeAndClear(&items[i]->name, nullptr);
        ZelFreeAndClear(&items[i]->ip, nullptr);
        ZelFreeAndClear(&items[i], nullptr);
    }
}

// The contract floor for a list: the record first, the items into a
// scratch array, one exact array of n + 1 and the copy into it; released
// items, then array, then record.
[[gnu::noinline]] void floor_read_once(FILE *file)
{
    auto *list = static_cast<ZelComputerList *>(ZelAlloc(sizeof(ZelComputerList)));
    ZelComputerItem *scratch[kMaxItems + 1];
    const int32_t n = floor_read_items(file, scratch);
    auto **items = static_cast<ZelComputerItem **>(
        ZelAlloc(static_cast<int32_t>(sizeof(ZelComputerItem *)) * (n + 1)));
    std::memcpy(items, scratch, sizeof(*items) * static_cast<std::size_t>(n));
    items[n] = nullptr;
    list->items = items;
    list->count = n;
    benchmark::DoNotOptimize(list->count);
    benchmark::ClobberMemory();
    floor_release_items(list->items, list->count);
    ZelFreeAndClear(&list->items, &list->count);
    ZelFreeAndClear(&list, nullptr);
}

// The text sizes of every line of input n, in file order, found before
// any timing: the physical floor obtains blocks of these sizes without
// looking at the lines it reads.
struct TextSizes {
    int32_t name;
    int32_t ip;
};

const std::vector<TextSizes> &text_sizes(int n)
{
    static std::vector<TextSizes> sizes[3];
    std::vector<TextSizes> &out = sizes[n == 16 ? 0 : n == 256 ? 1 : 2];
    if (out.empty()) {
        const std::string text = make_input(n);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t tab = text.find('\t', at);
            const std::size_t end = text.find('\n', tab);
            out.push_back({static_cast<int32_t>(end - tab), static_cast<int32_t>(tab - at + 1)});
            at = end + 1;
        }
    }
    return out;
}

// The floor's blocks, shared by the physical floor and its blocks-only
// half: an item's record, name and IP address, of the contract's sizes...
[[gnu::always_inline]] inline ZelComputerItem *floor_item(const TextSizes &sizes)
{
    auto *item = static_cast<ZelComputerItem *>(ZelAlloc(sizeof(ZelComputerItem)));
    item->name = static_cast<char *>(ZelAlloc(sizes.name));
    item->ip = static_cast<char *>(ZelAlloc(sizes.ip));
    return item;
}

// ... and the list's array of n + 1, then every block released in the
// contract's order.
[[gnu::always_inline]] inline void floor_finish_list(ZelComputerList *list, ZelComputerItem **scratch,
                                                     int32_t n)
{
    list->items = static_cast<ZelComputerItem **>(
        ZelAlloc(static_cast<int32_t>(sizeof(ZelComputerItem *)) * (n + 1)));
    benchmark::DoNotOptimize(list->items);
    floor_release_items(scratch, n);
    ZelFreeAndClear(&list->items, nullptr);
    ZelFreeAndClear(&list, nullptr);
}

// The physical floor: what no reader of this contract can skip. fgets of
// every line and exactly the contract's 3n + 2 blocks, of its sizes, in its
// order (record, each item's record, name and IP address, the array of
// n + 1), released in its order; no parsing, no copying, no checks.
[[gnu::noinline]] void physical_floor_read_once(FILE *file, const TextSizes *sizes)
{
    std::rewind(file);
    auto *list = static_cast<ZelComputerList *>(ZelAlloc(sizeof(ZelComputerList)));
    ZelComputerItem *scratch[kMaxItems + 1];
    char line[4096];
    int32_t n = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (n == kMaxItems)
            break;
        scratch[n] = floor_item(sizes[n]);
        ++n;
    }
    floor_finish_list(list, scratch, n);
}

// The physical floor's two halves, for context: fgets of every line alone,
// and the blocks alone.
[[gnu::noinline]] void fgets_only_read_once(FILE *file)
{
    std::rewind(file);
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr)
        benchmark::DoNotOptimize(line[0]);
}

[[gnu::noinline]] void blocks_only_read_once(const TextSizes *sizes, int32_t n)
{
    auto *list = static_cast<ZelComputerList *>(ZelAlloc(sizeof(ZelComputerList)));
    ZelComputerItem *scratch[kMaxItems + 1];
    for (int32_t i = 0; i < n; ++i) {
        scratch[i] = floor_item(sizes[i]);
    }
    floor_finish_list(list, scratch, n);
}

// What a C++ user would write instead.
[[gnu::noinline]] void cpp_read_once(std::ifstream &in)
{
    in.clear();
    in.seekg(0);
    std::vector<std::pair<std::string, std::string>> computers;
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        computers.emplace_back(line.substr(tab + 1), line.substr(0, tab));
    }
    benchmark::DoNotOptimize(computers.data());
}

template <void (*once)(FILE *)>
void time_read(benchmark::State &state)
{
    FILE *file = open_input(static_cast<int>(state.range(0)));
    for (auto _ : state)
        once(file);
    std::fclose(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Read_ZelCreateComputerList(benchmark::State &state) { time_read<zel_read_once>(state); }
void BM_Read_Floor(benchmark::State &state) { time_read<floor_read_once>(state); }

void BM_Read_PhysicalFloor(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    FILE *file = open_input(n);
    const TextSizes *sizes = text_sizes(n).data();
    for (auto _ : state)
        physical_floor_read_once(file, sizes);
    std::fclose(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Read_IdiomaticCpp(benchmark::State &state)
{
    InputStream in{static_cast<int>(state.range(0))};
    for (auto _ : state)
        cpp_read_once(in.get());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The C++ reader's time depends on glibc's heap: when its blocks are the
// top of the heap (as here, the fixtures being made first), every read
// gives the top back to the system and takes it again (brk). This case
// holds one small block above them, made while a first read's vector is
// still alive, so the top stays: the C++ reader's best case.
void BM_Read_IdiomaticCpp_HeapTopHeld(benchmark::State &state)
{
    InputStream in{static_cast<int>(state.range(0))};
    std::vector<std::pair<std::string, std::string>> computers;
    for (std::string line; std::getline(in.get(), line);)
        computers.emplace_back(line, line);
    void *held = std::malloc(1);
    computers = {};
    for (auto _ : state)
        cpp_read_once(in.get());
    std::free(held);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Read_ZelCreateComputerList)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Read_Floor)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Read_PhysicalFloor)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Read_IdiomaticCpp)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Read_IdiomaticCpp_HeapTopHeld)->Arg(16)->Arg(256)->Arg(4096);

// ---- lookups over 4096 items ----------------------------------------------

struct Lookups {
    Lookups()
    {
        FILE *file = open_input(4096);
        if (!ZelCreateComputerList(file, &list))
            std::abort();
        std::fclose(file);
        for (int32_t i = 0; i < list->count; ++i)
            by_ip.emplace(list->items[i]->ip, i);
        hit_ip = list->items[2048]->ip;
        hit_name = list->items[2048]->name;
        for (char &c : hit_name)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); // other case
    }
    ZelComputerList *list = nullptr;
    std::unordered_map<std::string, int32_t> by_ip;
    std::string hit_ip;
    std::string hit_name;
    const std::string miss = "10.255.255.255";
};

const Lookups &lookups()
{
    static const Lookups instance;
    return instance;
}

// The floors: the same algorithms as the library's, written here, with the
// contract's checks (null entries, null fields are passed over).
int32_t strcmp_loop(const char *ip, ZelComputerItem *const *items, int32_t count)
{
    if (ip == nullptr || items == nullptr)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != nullptr && items[i]->ip != nullptr && std::strcmp(items[i]->ip, ip) == 0)
            return i;
    return -1;
}

bool folded_equal(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return false;
        if (ca == '\0')
            return true;
    }
}

bool strcasecmp_equal(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

// The name test is the one difference between the Similar floor and its
// context.
template <bool (*NameEqual)(const char *, const char *)>
int32_t similar_loop(const char *text, ZelComputerItem *const *items, int32_t count)
{
    if (text == nullptr || items == nullptr)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        const ZelComputerItem *item = items[i];
        if (item == nullptr)
            continue;
        if ((item->ip != nullptr && std::strcmp(item->ip, text) == 0) ||
            (item->name != nullptr && NameEqual(item->name, text)))
            return i;
    }
    return -1;
}

// The floor: the library's A-to-Z fold, written here.
constexpr auto fold_loop = similar_loop<folded_equal>;
// Context: the C library's fold, vectorised but locale-aware, so not the
// same rule.
constexpr auto strcasecmp_loop = similar_loop<strcasecmp_equal>;

using FindFunction = int32_t (*)(const char *, ZelComputerItem *const *, int32_t);

// Every lookup, the library's and its floor alike, is called through a
// pointer, as a call across modules is.
[[gnu::noinline]] int32_t find_once(FindFunction find, const char *text)
{
    const ZelComputerList &l = *lookups().list;
    return find(text, l.items, l.count);
}

// range(0): 1 a hit in the middle, 0 a miss.
template <FindFunction find, bool by_name>
void time_lookup(benchmark::State &state)
{
    const Lookups &l = lookups();
    const char *text = !state.range(0) ? l.miss.c_str()
                       : by_name       ? l.hit_name.c_str()
                                       : l.hit_ip.c_str();
    for (auto _ : state)
        benchmark::DoNotOptimize(find_once(find, text));
}

void BM_Find_EqualIP(benchmark::State &s) { time_lookup<ZelFindItem_EqualIP, false>(s); }
void BM_Find_EqualIP_Floor(benchmark::State &s) { time_lookup<strcmp_loop, false>(s); }
void BM_Find_Similar(benchmark::State &s) { time_lookup<ZelFindItem_Similar, true>(s); }
void BM_Find_Similar_Floor(benchmark::State &s) { time_lookup<fold_loop, true>(s); }
void BM_Find_Similar_Strcasecmp(benchmark::State &s) { time_lookup<strcasecmp_loop, true>(s); }

void BM_Find_UnorderedMap(benchmark::State &state)
{
    const auto &map = lookups().by_ip;
    const std::string text = state.range(0) ? lookups().hit_ip : lookups().miss;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(text));
}

BENCHMARK(BM_Find_EqualIP)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_EqualIP_Floor)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_UnorderedMap)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_Similar)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_Similar_Floor)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_Similar_Strcasecmp)->ArgName("hit")->Arg(1)->Arg(0);

// ---- editing --------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> computers_of_input()
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::string text = make_input(4096);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t tab = text.find('\t', at);
        const std::size_t end = text.find('\n', tab);
        out.emplace_back(text.substr(at, tab - at), text.substr(tab + 1, end - tab - 1));
        at = end + 1;
    }
    return out;
}

ZelComputerList *empty_list()
{
    auto *list = static_cast<ZelComputerList *>(ZelAlloc(sizeof(ZelComputerList)));
    list->items = nullptr;
    list->count = 0;
    return list;
}

void append_all(ZelComputerList *list, const std::vector<std::pair<std::string, std::string>> &all)
{
    for (const auto &[ip, name] : all)
        if (!ZelAddComputerItem(list, name.c_str(), ip.c_str()))
            std::abort();
}

void BM_Edit_Append4096(benchmark::State &state)
{
    const auto all = computers_of_input();
    for (auto _ : state) {
        ZelComputerList *list = empty_list();
        append_all(list, all);
        state.PauseTiming();
        ZelDeleteComputerList(&list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}

void BM_Edit_Rename4096(benchmark::State &state)
{
    const auto all = computers_of_input();
    ZelComputerList *list = empty_list();
    append_all(list, all);
    int round = 0;
    for (auto _ : state) {
        const char *name = ++round % 2 ? "renamed-host-name" : "other-host-name";
        for (const auto &computer : all)
            ZelAddComputerItem(list, name, computer.first.c_str());
    }
    ZelDeleteComputerList(&list);
    state.SetItemsProcessed(state.iterations() * 4096);
}

void BM_Edit_RemoveFront4096(benchmark::State &state)
{
    const auto all = computers_of_input();
    for (auto _ : state) {
        state.PauseTiming();
        ZelComputerList *list = empty_list();
        append_all(list, all);
        state.ResumeTiming();
        for (const auto &computer : all)
            ZelRemoveComputerItem(list, "", computer.first.c_str());
        state.PauseTiming();
        ZelDeleteComputerList(&list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}

BENCHMARK(BM_Edit_Append4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit_Rename4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit_RemoveFront4096)->Unit(benchmark::kMillisecond);

// ---- the flat image ---------------------------------------------------------

constexpr int32_t kImageCapacity = 1 << 20;

[[gnu::noinline]] void zel_image_once(FILE *file, unsigned char *buffer)
{
    std::rewind(file);
    int32_t size = kImageCapacity;
    if (!ZelText2BinComputerList(file, buffer, &size))
        std::abort();
    benchmark::DoNotOptimize(size);
}

template <class T>
void store(unsigned char *at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// The floor: the contract's work for an image. The items read as for a list,
// the room tests, the zeroed array and records, the pointers and texts, the
// items released.
[[gnu::noinline]] void floor_image_once(FILE *file, unsigned char *buffer)
{
    constexpr auto kPointer = static_cast<int64_t>(sizeof(void *));
    constexpr auto kHeader = static_cast<int64_t>(sizeof(ZelComputerList));
    std::rewind(file);
    ZelComputerItem *scratch[kMaxItems + 1];
    const int32_t n = floor_read_items(file, scratch);
    int64_t room = kImageCapacity - kHeader;
    if (room < kPointer * (n + 1))
        std::abort();
    unsigned char *array = buffer + kHeader;
    std::memset(array, 0, static_cast<std::size_t>(kPointer * (n + 1)));
    room -= kPointer * (n + 1);
    store(buffer + 8, array);
    store(buffer + 8 + kPointer, n);
    if (room < 4 * kPointer * n)
        std::abort();
    unsigned char *records = array + kPointer * (n + 1);
    std::memset(records, 0, static_cast<std::size_t>(2 * kPointer * n));
    room -= 2 * kPointer * n;
    unsigned char *cursor = records + 2 * kPointer * n;
    for (int32_t i = 0; i < n; ++i) {
        unsigned char *record = records + 2 * kPointer * i;
        store(array + kPointer * i, record);
        for (const char *text : {scratch[i]->name, scratch[i]->ip}) {
            const auto bytes = static_cast<int64_t>(std::strlen(text)) + 1;
            if (room < bytes)
                std::abort();
            std::memcpy(cursor, text, static_cast<std::size_t>(bytes));
            store(record, cursor);
            record += kPointer;
            cursor += bytes;
            room -= bytes;
        }
    }
    floor_release_items(scratch, n);
    benchmark::DoNotOptimize(cursor - buffer);
}

template <void (*once)(FILE *, unsigned char *)>
void time_image(benchmark::State &state)
{
    FILE *file = open_input(4096);
    std::vector<unsigned char> buffer(kImageCapacity);
    for (auto _ : state)
        once(file, buffer.data());
    std::fclose(file);
    state.SetItemsProcessed(state.iterations() * 4096);
}

void BM_Image_Text2Bin4096(benchmark::State &state) { time_image<zel_image_once>(state); }
void BM_Image_Floor4096(benchmark::State &state) { time_image<floor_image_once>(state); }

BENCHMARK(BM_Image_Text2Bin4096);
BENCHMARK(BM_Image_Floor4096);

// ---- memory of one 4096-line list -------------------------------------------

using UsableSize = std::size_t (*)(void *);
using InHeap = bool (*)(const void *);

// Which heap ZelCommon's blocks come from, found at run time: mimalloc is
// loaded only by a ZelCommon built on it, and the process's own malloc is
// left alone (the C++ reader allocates with it).
struct Heaps {
    Heaps()
    {
        const auto in_mimalloc = reinterpret_cast<InHeap>(dlsym(RTLD_DEFAULT, "mi_is_in_heap_region"));
        void *block = ZelAlloc(16);
        void *plain = std::malloc(16);
        if (in_mimalloc != nullptr && in_mimalloc(block)) {
            zelcommon = "mimalloc";
            usable = reinterpret_cast<UsableSize>(dlsym(RTLD_DEFAULT, "mi_usable_size"));
        }
        process_malloc = in_mimalloc != nullptr && in_mimalloc(plain) ? "mimalloc" : "libc";
        std::free(plain);
        ZelFreeAndClear(&block, nullptr);
    }
    const char *zelcommon = "libc";
    const char *process_malloc;
    UsableSize usable = malloc_usable_size;
};

void BM_Memory_List4096(benchmark::State &state)
{
    static const Heaps heaps;
    FILE *file = open_input(4096);
    ZelComputerList *list = nullptr;
    for (auto _ : state) {
        std::rewind(file);
        ZelDeleteComputerList(&list);
        if (!ZelCreateComputerList(file, &list))
            std::abort();
    }
    std::fclose(file);
    // Requested: the sizes the contract names, which the tests hold the
    // library to (the double records every block's size).
    const auto n = static_cast<double>(list->count);
    double texts = 0, held = 0;
    held += static_cast<double>(heaps.usable(list) + heaps.usable(list->items));
    for (int32_t i = 0; i < list->count; ++i) {
        ZelComputerItem *item = list->items[i];
        texts += static_cast<double>(std::strlen(item->name) + std::strlen(item->ip) + 2);
        held += static_cast<double>(heaps.usable(item) + heaps.usable(item->name) +
                                    heaps.usable(item->ip));
    }
    const double minimum = static_cast<double>(sizeof(ZelComputerList)) +
                           static_cast<double>(sizeof(void *)) * (n + 1) +
                           static_cast<double>(sizeof(ZelComputerItem)) * n + texts;
    state.counters["requested_bytes"] = minimum;
    state.counters["held_bytes"] = held;
    state.counters["minimum_bytes"] = minimum;
    state.counters["blocks"] = 2 + 3 * n;
    state.SetLabel(std::string("ZelCommon heap: ") + heaps.zelcommon +
                   "; process malloc: " + heaps.process_malloc);
    ZelDeleteComputerList(&list);
}

BENCHMARK(BM_Memory_List4096);

// ---- named operations: N calls for callgrind, or paired rounds -------------

// Every operation that bench/instructions.sh counts and bench/report.sh
// times, by name, on the 4096-line input.
class Operations {
public:
    Operations() : file_(open_input(4096)), in_(4096),
                   buffer_(kImageCapacity)
    {
        const Lookups &l = lookups();
        add("read", [this] { zel_read_once(file_); });
        add("read_floor", [this] { floor_read_once(file_); });
        add("read_physical_floor",
            [this] { physical_floor_read_once(file_, text_sizes(4096).data()); });
        add("read_cpp", [this] { cpp_read_once(in_.get()); });
        add("read_fgets_only", [this] { fgets_only_read_once(file_); });
        add("read_blocks_only", [] { blocks_only_read_once(text_sizes(4096).data(), 4096); });
        add("image", [this] { zel_image_once(file_, buffer_.data()); });
        add("image_floor", [this] { floor_image_once(file_, buffer_.data()); });
        const std::pair<const char *, FindFunction> finds[] = {
            {"find_equalip", ZelFindItem_EqualIP}, {"find_equalip_floor", strcmp_loop},
            {"find_similar", ZelFindItem_Similar}, {"find_similar_floor", fold_loop},
            {"find_similar_strcasecmp", strcasecmp_loop},
        };
        // find_*_hit (in the middle; by name for Similar) or find_*_miss.
        for (const auto &[name, find] : finds) {
            const std::string base = name;
            const char *hit = base.starts_with("find_similar") ? l.hit_name.c_str()
                                                               : l.hit_ip.c_str();
            add(base + "_hit", [find, hit] { benchmark::DoNotOptimize(find_once(find, hit)); });
            add(base + "_miss", [find, miss = l.miss.c_str()] {
                benchmark::DoNotOptimize(find_once(find, miss));
            });
        }
    }
    Operations(const Operations &) = delete;
    Operations &operator=(const Operations &) = delete;
    ~Operations() { std::fclose(file_); }

    const std::vector<std::pair<std::string, std::function<void()>>> &all() const
    {
        return all_;
    }
    const std::function<void()> *find(std::string_view name) const
    {
        for (const auto &[n, op] : all_)
            if (n == name)
                return &op;
        return nullptr;
    }

private:
    void add(std::string name, std::function<void()> op)
    {
        all_.emplace_back(std::move(name), std::move(op));
    }

    FILE *file_;
    InputStream in_;
    std::vector<unsigned char> buffer_;
    std::vector<std::pair<std::string, std::function<void()>>> all_;
};

int run_calls(std::string_view name_and_calls)
{
    const auto colon = name_and_calls.rfind(':');
    if (colon == std::string_view::npos)
        return 2;
    const long calls =
        std::strtol(std::string{name_and_calls.substr(colon + 1)}.c_str(), nullptr, 10);
    const Operations operations;
    const std::function<void()> *op = operations.find(name_and_calls.substr(0, colon));
    if (op == nullptr)
        return 2;
    for (long i = 0; i < calls; ++i)
        (*op)();
    return 0;
}

// Paired rounds: each round runs every operation once as a batch, in an
// order shuffled anew each round, so that the cases of one round share the
// machine's state of the moment and a ratio of two cases in one round is a
// paired figure. A batch is the number of calls that took at least 20 ms
// at the start. Prints "round operation ns-per-call" lines.
int run_rounds(long rounds)
{
    using Clock = std::chrono::steady_clock;
    const Operations operations;
    const auto &all = operations.all();
    const auto time_batch = [](const std::function<void()> &op, long calls) {
        const auto start = Clock::now();
        for (long i = 0; i < calls; ++i)
            op();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    std::vector<long> batch(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        long calls = 1;
        while (time_batch(all[i].second, calls) < 20e6)
            calls *= 2;
        batch[i] = calls;
    }
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 random{2026u};
    for (long round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t i : order)
            std::printf("%ld %s %.1f\n", round, all[i].first.c_str(),
                        time_batch(all[i].second, batch[i]) / static_cast<double>(batch[i]));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Every fixture first, so that no case's heap depends on which ran before.
    for (int n : {16, 256, 4096}) {
        input_file(n);
        text_sizes(n);
    }
    lookups();
    if (argc == 2 && std::string_view{argv[1]}.starts_with("--calls="))
        return run_calls(std::string_view{argv[1]}.substr(8));
    if (argc == 2 && std::string_view{argv[1]}.starts_with("--rounds="))
        return run_rounds(std::strtol(argv[1] + 9, nullptr, 10));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
