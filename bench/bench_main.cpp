// The library's work beside its floor (the same work with nothing on top)
// and beside what a C++ user would write instead, in one run.
#include "ZelCommon.h"
#include "ZelComputerItem.h"

#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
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
// same way (the page cache keeps it in memory).
class InputFile {
public:
    explicit InputFile(int n) : path_("/tmp/zel-bench-" + std::to_string(n) + ".txt")
    {
        const std::string text = make_input(n);
        FILE *file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size())
            std::abort();
        std::fclose(file);
    }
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

FILE *open_input(int n)
{
    FILE *file = std::fopen(input_file(n).path().c_str(), "rb");
    if (file == nullptr)
        std::abort();
    return file;
}

// ---- reading ------------------------------------------------------------

// One read of a whole file each, kept out of line so that callgrind can
// count each one's instructions alone (--toggle-collect='*read_once*').
[[gnu::noinline]] void zel_read_once(FILE *file)
{
    std::rewind(file);
    ZelComputerList *list = nullptr;
    if (!ZelCreateComputerList(file, &list))
        std::abort();
    benchmark::DoNotOptimize(list->count);
    ZelDeleteComputerList(&list);
}

// The floor: fgets, a split in place, three ZelCommon blocks per item
// obtained and released, nothing else.
[[gnu::noinline]] void floor_read_once(FILE *file, std::vector<void *> &blocks)
{
    std::rewind(file);
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        char *tab = std::strchr(line, '\t');
        if (tab == nullptr)
            continue;
        *tab = '\0';
        tab[std::strcspn(tab + 1, "\n") + 1] = '\0';
        blocks.push_back(ZelAlloc(2 * sizeof(char *)));
        blocks.push_back(ZelStrDup(tab + 1));
        blocks.push_back(ZelStrDup(line));
    }
    benchmark::DoNotOptimize(blocks.data());
    for (void *&block : blocks)
        ZelFreeAndClear(&block, nullptr);
    blocks.clear();
}

void BM_Read_ZelCreateComputerList(benchmark::State &state)
{
    FILE *file = open_input(static_cast<int>(state.range(0)));
    for (auto _ : state)
        zel_read_once(file);
    std::fclose(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Read_Floor(benchmark::State &state)
{
    FILE *file = open_input(static_cast<int>(state.range(0)));
    std::vector<void *> blocks;
    blocks.reserve(3 * 4096);
    for (auto _ : state)
        floor_read_once(file, blocks);
    std::fclose(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What a C++ user would write instead.
void BM_Read_IdiomaticCpp(benchmark::State &state)
{
    std::ifstream in{input_file(static_cast<int>(state.range(0))).path(), std::ios::binary};
    for (auto _ : state) {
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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Read_ZelCreateComputerList)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Read_Floor)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Read_IdiomaticCpp)->Arg(16)->Arg(256)->Arg(4096);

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

// range(0): 1 hit in the middle, 0 miss.
const char *probe_ip(const benchmark::State &state)
{
    return state.range(0) ? lookups().hit_ip.c_str() : lookups().miss.c_str();
}

const char *probe_name(const benchmark::State &state)
{
    return state.range(0) ? lookups().hit_name.c_str() : lookups().miss.c_str();
}

int32_t strcmp_loop(const char *ip, ZelComputerItem *const *items, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != nullptr && std::strcmp(items[i]->ip, ip) == 0)
            return i;
    return -1;
}

int32_t strcasecmp_loop(const char *text, ZelComputerItem *const *items, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != nullptr &&
            (std::strcmp(items[i]->ip, text) == 0 || strcasecmp(items[i]->name, text) == 0))
            return i;
    return -1;
}

using FindFunction = int32_t (*)(const char *, ZelComputerItem *const *, int32_t);

// Every lookup, the library's and its floor alike, is called through a
// pointer, as a call across modules is.
void time_lookup(benchmark::State &state, FindFunction find, const char *text)
{
    const ZelComputerList &l = *lookups().list;
    for (auto _ : state)
        benchmark::DoNotOptimize(find(text, l.items, l.count));
}

void BM_Find_EqualIP(benchmark::State &state)
{
    time_lookup(state, ZelFindItem_EqualIP, probe_ip(state));
}

void BM_Find_EqualIP_Floor(benchmark::State &state)
{
    time_lookup(state, strcmp_loop, probe_ip(state));
}

void BM_Find_Similar(benchmark::State &state)
{
    time_lookup(state, ZelFindItem_Similar, probe_name(state));
}

void BM_Find_Similar_Floor(benchmark::State &state)
{
    time_lookup(state, strcasecmp_loop, probe_name(state));
}

void BM_Find_UnorderedMap(benchmark::State &state)
{
    const auto &map = lookups().by_ip;
    const std::string text = probe_ip(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(text));
}

BENCHMARK(BM_Find_EqualIP)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_EqualIP_Floor)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_Similar)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_Similar_Floor)->ArgName("hit")->Arg(1)->Arg(0);
BENCHMARK(BM_Find_UnorderedMap)->ArgName("hit")->Arg(1)->Arg(0);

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

void BM_Image_Text2Bin4096(benchmark::State &state)
{
    FILE *file = open_input(4096);
    std::vector<unsigned char> buffer(1 << 20);
    for (auto _ : state) {
        std::rewind(file);
        int32_t size = static_cast<int32_t>(buffer.size());
        if (!ZelText2BinComputerList(file, buffer.data(), &size))
            std::abort();
        benchmark::DoNotOptimize(buffer.data());
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations() * 4096);
}

BENCHMARK(BM_Image_Text2Bin4096);

} // namespace

BENCHMARK_MAIN();
