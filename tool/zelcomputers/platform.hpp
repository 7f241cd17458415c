// The things POSIX and Windows do differently for the tool: its streams,
// and the file operations of an edit. One interface for both, made by
// platform_posix.cpp or platform_windows.cpp (what they share is in
// platform.cpp); no other file of the tool tells the two apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelcomputers {

// A path from the command line: on Windows its bytes are in the ANSI code
// page, as the C runtime's main receives them.
std::filesystem::path system_path(const std::string &path);

// fopen(path, "rb"), with the path taken as the system's own on Windows.
std::FILE *open_for_reading(const std::string &path);

// Whether the stream is a plain file, so it can be read again from its start.
bool is_regular(std::FILE *stream);

// A temporary stream, read and write, gone when closed; null with errno.
std::FILE *scratch_stream();

// No CR LF translation on Windows: bytes in are bytes out.
void set_binary(std::FILE *stream);

// ---- The file operations of an edit. Each returns 0 or the system's
// error code (errno, or GetLastError on Windows), which system_reason
// turns into words.

std::string system_reason(int code);
bool is_missing(int code);       // no such file
bool is_existing(int code);      // an exclusive create found a file there

// An open file, closed when it goes.
class OpenFile {
public:
    OpenFile() = default;
    OpenFile(OpenFile &&other) noexcept : native_(other.release()) {}
    OpenFile &operator=(OpenFile &&other) noexcept;
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    ~OpenFile() { close(); }

    std::intptr_t native() const { return native_; }
    void reset(std::intptr_t native);
    std::intptr_t release();
    int close(); // the close's own error, as a code

private:
    static constexpr std::intptr_t closed = -1;
    std::intptr_t native_ = closed; // a descriptor, or a HANDLE
};

// What an edit checks of a file.
struct FileFacts {
    const char *not_regular = nullptr; // "a folder", "a FIFO", "a device", ... or null
    std::uint64_t links = 1;
    std::uint64_t volume = 0, index = 0;        // which file it is
    std::uint64_t size = 0;
    std::int64_t modified = 0, changed = 0;     // in the system's finest unit
    bool read_only = false;                     // no write permission bit at all
    std::uint32_t owner = 0, group = 0;         // POSIX only
    std::uint32_t mode = 0;                     // POSIX only: the permission bits
};

inline bool same_file(const FileFacts &a, const FileFacts &b)
{
    return a.volume == b.volume && a.index == b.index;
}

inline bool same_content(const FileFacts &a, const FileFacts &b)
{
    return same_file(a, b) && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

// The facts of what path names, following symbolic links. Names that
// are devices whatever the folder (Windows' NUL, CON, \\.\...) are
// refused here without being opened.
int facts_of(const std::filesystem::path &path, FileFacts &facts);
int facts_of(const OpenFile &file, FileFacts &facts);

// Opens a list to edit, for reading and writing (which the system grants
// only to a user who may write the file itself), without waiting on a
// FIFO or taking a terminal.
int open_to_edit(const std::filesystem::path &path, OpenFile &file);
// Creates it, where nothing is: mode from the umask.
int create_to_edit(const std::filesystem::path &path, OpenFile &file);

// The exclusive lock of an edit, which another zelcomputers respects and
// which goes with its process. POSIX: an advisory record lock on the open
// list itself, taken once it is open. Windows refuses to rename over a
// file that anyone holds open, so a waiting edit must not hold the list:
// the lock is a named mutex for the list's path (its folder as the system
// resolves it, and its name), taken before the list is opened and held
// through the rename.
class EditLock {
public:
    EditLock() = default;
    ~EditLock() { release(); }
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;

    // Sets taken false when another holds it.
    int try_take(const std::filesystem::path &target, const OpenFile &list, bool &taken);
    void release();

private:
#ifdef _WIN32
    std::intptr_t mutex_ = 0;
#endif
};
void pause_briefly();

#ifdef _WIN32
inline constexpr bool lock_is_on_the_list = false; // and it is closed before the rename
#else
inline constexpr bool lock_is_on_the_list = true;
#endif

// Reads up to size bytes; got 0 at the end.
int read_some(const OpenFile &file, char *buffer, std::size_t size, std::size_t &got);

// A new file in folder, read and write for its owner only, under a
// short name of fixed length that any folder allows.
int make_scratch(const std::filesystem::path &folder, OpenFile &file,
                 std::filesystem::path &name);
int write_all(const OpenFile &file, std::string_view bytes);
int sync(const OpenFile &file);

// Gives it the original's owner and group; on Windows its whole security
// descriptor: owner, group and ACL (the rename keeps it).
int keep_owner(const OpenFile &original, const FileFacts &facts, const OpenFile &scratch);
// Gives it the original's mode, extended attributes and ACL (POSIX), or
// its attributes (Windows: read-only comes back after the rename).
int keep_the_rest(const OpenFile &original, const FileFacts &facts, const OpenFile &scratch);

// Renames from over to, so that to is either old or new. (Windows: a
// reader holding to open refuses it for a moment; it is tried again for a
// second or two.)
int replace(const std::filesystem::path &from, const std::filesystem::path &to,
            const FileFacts &original);
int remove_file(const std::filesystem::path &path);
// The rename reaches the disk with its folder (POSIX).
void sync_folder(const std::filesystem::path &folder);

// While one lives, SIGINT, SIGTERM and SIGHUP (Windows: SIGINT, SIGTERM,
// SIGBREAK) remove the files it names and then end the process as that
// signal does, so the shell sees the signal's status.
class StopGuard {
public:
    StopGuard();
    ~StopGuard();
    StopGuard(const StopGuard &) = delete;
    StopGuard &operator=(const StopGuard &) = delete;

    enum Slot { scratch = 0, created = 1 };
    void remove_on_stop(Slot slot, const std::filesystem::path &path);
    void forget(Slot slot);

    // What a stop removes for slot, or null; for the signal handler.
    static const std::filesystem::path::value_type *path_to_remove(Slot slot) noexcept;
};

// Holds the stops back while it lives (POSIX): a stop between a rename
// and forgetting its scratch name waits until both are done.
class HoldStops {
public:
    HoldStops();
    ~HoldStops();
    HoldStops(const HoldStops &) = delete;
    HoldStops &operator=(const HoldStops &) = delete;
};

} // namespace zelcomputers
