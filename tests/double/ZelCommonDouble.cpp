// Counting, checking, failing ZelCommon for the tests.
#include "ZelCommonDouble.h"

#include "common_rules.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// New bytes are filled with a nonzero value, so code that counts on zeroed memory from ZelAlloc
// reads garbage in the tests.
constexpr unsigned char kFreshByte = 0xA5;
constexpr unsigned char kReleasedByte = 0xDD; // a stale read sees this

// Released blocks stay poisoned this long before the host heap gets them
// back, so that a read after release sees the poison on every platform.
constexpr std::size_t kQuarantineBlocks = 256;

// Ends the process at once, so callers need no path for going on after a broken rule. The flush
// comes first because abort need not write out buffered output.
[[noreturn]] void die(const char *what, const void *block)
{
    std::fprintf(stderr, "ZelCommon double: %s %p\n", what, block);
    std::fflush(stderr);
    std::abort();
}

struct Released {
    unsigned char *block;
    int32_t size;
};

// A block leaves quarantine only with its poison intact: anything else was
// a write after release.
void free_released(const Released &r)
{
    // The loop covers the size that was asked for, so a block of size 0 has no poison to check.
    for (int32_t i = 0; i < r.size; ++i)
        if (r.block[i] != kReleasedByte)
            die("write after release into", r.block);
    std::free(r.block);
}

// True for the exact text "lf"; an unset variable, an empty one or "LF" all leave the usual chomp.
bool chomp_lf_only_from_environment()
{
    const char *setting = std::getenv("ZEL_DOUBLE_CHOMP");
    return setting != nullptr && std::string_view{setting} == "lf";
}

// A text as the log shows it: control bytes written out, so that a line
// end in it can be seen.
std::string shown(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // Plain char may be signed: without the cast a byte such as 0xC9 would be negative, count
        // as below 0x20 and be written out as a control byte.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F) {
            // Room for a backslash, an x, two digits and the terminator: byte 0x1B becomes \x1B.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else
            out += c;
    }
    return out;
}

struct Heap {
    Heap() = default;
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;
    // Runs the poison check on what is still in quarantine at exit, so a late write into one of
    // the last released blocks also aborts. Blocks still live are neither freed nor reported here.
    ~Heap()
    {
        for (const Released &r : quarantine)
            free_released(r);
    }

    std::mutex mutex;
    std::unordered_map<const void *, int32_t> live;
    std::deque<Released> quarantine;
    long requests = 0;
    long fail_at = 0;
    bool fail_later_too = false;
    unsigned int failure_code = ERROR_NOT_ENOUGH_MEMORY;
    unsigned int release_code = 0;
    long failures = 0;
    // Indexed by ZelDoubleService. The bound comes from the last enumerator, so a service added
    // after it must take its place here and in the range check of ZelDoubleCalls.
    long calls[ZEL_DOUBLE_FREE_AND_CLEAR + 1] = {};
    // Must stay declared before chomp_lf_only, which is initialised from it: members are
    // initialised in declaration order. The environment is read once, when the heap is made.
    const bool process_chomp_lf_only = chomp_lf_only_from_environment();
    bool chomp_lf_only = process_chomp_lf_only;
    bool logging = false;
    std::vector<std::string> log;

    // Counts a call of service, and logs it as what() gives when logging.
    template <class What>
    void called(ZelDoubleService service, What what)
    {
        ++calls[service];
        // The text is built only when logging is on. The caller must hold the mutex, as the counts
        // and the log have no lock of their own.
        if (logging)
            log.push_back(what());
    }
};

// Made on first use, so a call during another module's static initialisation finds it ready; C++
// lets one thread construct it while others wait.
Heap &heap()
{
    static Heap instance;
    return instance;
}

// The caller's last-error code, given back as it was unless a failure
// the double is armed to give changes it.
class LastErrorKeeper {
public:
    // Declare the keeper before the lock: destructors run in reverse, so the mutex is unlocked
    // first and the code is put back last.
    LastErrorKeeper() : code_(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(code_); }
    void fail(unsigned int code)
    {
        if (code != 0)
            code_ = code;
    }

private:
    unsigned int code_;
};

// One call's hold on the double's state, for every call that takes it: the
// caller's code is taken before the lock and given back after it (members
// go in reverse order), since the lock may change it. A mutex on Windows
// makes an event the first time it is contended, and making one sets the
// code to 0.
struct Locked {
    LastErrorKeeper keeper;
    std::lock_guard<std::mutex> lock{heap().mutex};
    Heap &state = heap();
};

// Counts one request; false when it is armed to fail.
bool grant(Heap &h, LastErrorKeeper &keeper)
{
    // Refused requests count too. After 3 requests, ZelDoubleFailRequest(2) sets fail_at to 5:
    // request 4 passes, 5 fails and 6 passes again, unless fail_later_too is set.
    ++h.requests;
    const bool fails = h.fail_at != 0 &&
                       (h.requests == h.fail_at || (h.fail_later_too && h.requests > h.fail_at));
    if (!fails)
        return true;
    ++h.failures;
    keeper.fail(h.failure_code);
    return false;
}

void *fresh_block(Heap &h, int32_t size)
{
    // malloc(0) may return null, which callers would take for a failure, so size 0 gets one byte
    // and an address of its own. The size recorded stays 0.
    void *block = std::malloc(size == 0 ? 1u : static_cast<std::size_t>(size));
    if (block == nullptr)
        die("host out of memory at", nullptr);
    std::memset(block, kFreshByte, static_cast<std::size_t>(size));
    h.live.emplace(block, size);
    return block;
}

int32_t release(Heap &h, void *block)
{
    const auto found = h.live.find(block);
    if (found == h.live.end())
        die("release of a block it did not give out:", block);
    const int32_t size = found->second;
    // The size is read before this, since erasing ends the iterator. Once the entry is gone, a
    // second release of the same address aborts, and while the block sits in quarantine malloc
    // cannot hand that address out again.
    h.live.erase(found);
    std::memset(block, kReleasedByte, static_cast<std::size_t>(size));
    h.quarantine.push_back({static_cast<unsigned char *>(block), size});
    // The 257th block pushes out the oldest, and its poison is checked then, so a stray write is
    // reported some releases after it happened.
    if (h.quarantine.size() > kQuarantineBlocks) {
        free_released(h.quarantine.front());
        h.quarantine.pop_front();
    }
    return size;
}

} // namespace

extern "C" {

void *ZEL_CALL ZelAlloc(int32_t size)
{
    Locked call;
    Heap &h = call.state;
    if (size < 0)
        die("negative size", nullptr);
    h.called(ZEL_DOUBLE_ALLOC, [&] { return "ZelAlloc(" + std::to_string(size) + ")"; });
    return grant(h, call.keeper) ? fresh_block(h, size) : nullptr;
}

void *ZEL_CALL ZelRealloc(void *block, int32_t size)
{
    Locked call;
    Heap &h = call.state;
    if (size < 0)
        die("negative size", block);
    if (block != nullptr && h.live.count(block) == 0)
        die("resize of a block it did not give out:", block);
    h.called(ZEL_DOUBLE_REALLOC, [&] {
        return std::string("ZelRealloc(") + (block == nullptr ? "null" : "block") + ", " +
               std::to_string(size) + ")";
    });
    if (!grant(h, call.keeper))
        return nullptr;
    // Always moves, so a caller that keeps the old address is caught.
    void *moved = fresh_block(h, size);
    if (block != nullptr) {
        const int32_t old_size = h.live.at(block);
        std::memcpy(moved, block, static_cast<std::size_t>(old_size < size ? old_size : size));
        release(h, block);
    }
    return moved;
}

char *ZEL_CALL ZelStrDup(const char *text)
{
    if (text == nullptr)
        die("ZelStrDup of null", nullptr);
    Locked call;
    Heap &h = call.state;
    h.called(ZEL_DOUBLE_STRDUP, [&] { return "ZelStrDup(" + shown(text) + ")"; });
    if (!grant(h, call.keeper))
        return nullptr;
    const auto size = static_cast<int32_t>(std::strlen(text) + 1);
    auto *copy = static_cast<char *>(fresh_block(h, size));
    std::memcpy(copy, text, static_cast<std::size_t>(size));
    return copy;
}

char *ZEL_CALL ZelChomp(char *text)
{
    if (text == nullptr)
        die("ZelChomp of null", nullptr);
    Locked call;
    Heap &h = call.state;
    h.called(ZEL_DOUBLE_CHOMP, [&] { return "ZelChomp(" + shown(text) + ")"; });
    if (!h.chomp_lf_only)
        return zelcommon::chomp(text);
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        text[length - 1] = '\0';
    return text;
}

void ZEL_CALL ZelFreeAndClear(void *slot, int32_t *count)
{
    if (slot == nullptr)
        die("ZelFreeAndClear of a null slot", nullptr);
    Locked call;
    Heap &h = call.state;
    void *const block = zelcommon::take_from_slot(slot);
    h.called(ZEL_DOUBLE_FREE_AND_CLEAR, [&] {
        const auto found = h.live.find(block);
        std::string what = block == nullptr        ? "null"
                           : found == h.live.end() ? "unknown block"
                                                   : std::to_string(found->second) + " bytes";
        return "ZelFreeAndClear(" + what + ", " + (count == nullptr ? "null" : "count") + ")";
    });
    if (block != nullptr) {
        release(h, block);
        call.keeper.fail(h.release_code);
    }
    if (count != nullptr)
        *count = 0;
}

void ZEL_CALL ZelDoubleReset(void)
{
    Locked call;
    Heap &h = call.state;
    h.requests = 0;
    h.fail_at = 0;
    h.fail_later_too = false;
    h.failure_code = ERROR_NOT_ENOUGH_MEMORY;
    h.release_code = 0;
    h.failures = 0;
    std::fill(std::begin(h.calls), std::end(h.calls), 0);
    h.chomp_lf_only = h.process_chomp_lf_only;
    h.logging = false;
    h.log.clear();
}

long ZEL_CALL ZelDoubleRequests(void)
{
    Locked call;
    Heap &h = call.state;
    return h.requests;
}

long ZEL_CALL ZelDoubleLiveBlocks(void)
{
    Locked call;
    Heap &h = call.state;
    return static_cast<long>(h.live.size());
}

void ZEL_CALL ZelDoubleFailRequest(long nth)
{
    Locked call;
    Heap &h = call.state;
    h.fail_at = nth == 0 ? 0 : h.requests + nth;
    h.fail_later_too = false;
}

void ZEL_CALL ZelDoubleFailFrom(long nth)
{
    Locked call;
    Heap &h = call.state;
    h.fail_at = nth == 0 ? 0 : h.requests + nth;
    h.fail_later_too = nth != 0;
}

void ZEL_CALL ZelDoubleSetFailureCode(unsigned int code)
{
    Locked call;
    Heap &h = call.state;
    h.failure_code = code;
}

void ZEL_CALL ZelDoubleSetReleaseCode(unsigned int code)
{
    Locked call;
    Heap &h = call.state;
    h.release_code = code;
}

long ZEL_CALL ZelDoubleFailures(void)
{
    Locked call;
    Heap &h = call.state;
    return h.failures;
}

int32_t ZEL_CALL ZelDoubleBlockSize(const void *block)
{
    Locked call;
    Heap &h = call.state;
    const auto found = h.live.find(block);
    return found == h.live.end() ? -1 : found->second;
}

long ZEL_CALL ZelDoubleCalls(enum ZelDoubleService service)
{
    Locked call;
    Heap &h = call.state;
    return service >= ZEL_DOUBLE_ALLOC && service <= ZEL_DOUBLE_FREE_AND_CLEAR ? h.calls[service]
                                                                                : -1;
}

void ZEL_CALL ZelDoubleChompLineFeedOnly(int on)
{
    Locked call;
    Heap &h = call.state;
    h.chomp_lf_only = on != 0;
}

void ZEL_CALL ZelDoubleLogCalls(int on)
{
    Locked call;
    Heap &h = call.state;
    h.logging = on != 0;
    if (h.logging)
        h.log.clear();
}

long ZEL_CALL ZelDoubleLoggedCalls(void)
{
    Locked call;
    Heap &h = call.state;
    return static_cast<long>(h.log.size());
}

const char *ZEL_CALL ZelDoubleLoggedCall(long index)
{
    Locked call;
    Heap &h = call.state;
    return index >= 0 && static_cast<std::size_t>(index) < h.log.size()
               ? h.log[static_cast<std::size_t>(index)].c_str()
               : nullptr;
}

} // extern "C"
