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
    bool link = false;                 // a symbolic link itself (POSIX), a reparse point (Windows)
    std::uint64_t links = 1;
    std::uint64_t volume = 0, index = 0;        // which file it is
    std::uint64_t size = 0;
    std::int64_t modified = 0, changed = 0;     // in the system's finest unit
    bool read_only = false;                     // no write permission bit at all
    std::uint32_t owner = 0, group = 0;         // POSIX only
    // POSIX: the permission bits, set-ID bits included; Windows: the
    // file's attributes (FILE_ATTRIBUTE_...).
    std::uint32_t permissions = 0;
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

int facts_of(const OpenFile &file, FileFacts &facts);

// Where a list is: the folder that holds it, opened once, and its name
// there. Every step of an edit after locate goes through these, never
// through the path again. POSIX: the folder is a descriptor (O_PATH where
// there is one) and name a name in it. Windows: the folder is a handle
// that keeps it from being moved or deleted while it is open, and name
// is the list's whole path in that folder.
struct ListPlace {
    OpenFile folder;
    std::filesystem::path name;
    std::string dangling_link; // when the path is a symbolic link to nothing: its text
};

// Resolves path once, following the symbolic links it names (the final
// one too, so that a link stays a link and its target is edited): opens
// the folder of the file it names and gives the name in it. A missing
// file is not an error here (open_list tells it); a link to a missing
// file sets dangling_link.
int locate(const std::filesystem::path &path, ListPlace &place);

// Whether path, resolved again, still leads to place's folder and name:
// only compared, never used to open anything.
bool still_leads_to(const std::filesystem::path &path, const ListPlace &place);

// The facts of what place names now, without following a link. Names
// that are devices whatever the folder (Windows' NUL, CON, \\.\...)
// are "a device" without being opened.
int facts_of(const ListPlace &place, FileFacts &facts);

// Opens what place names without following a link and without leave to
// read or write it (O_PATH; elsewhere read-only, without waiting on a
// FIFO or taking a terminal): for its facts, which decide whether it is
// opened for writing at all.
int open_list(const ListPlace &place, OpenFile &node);
// Opens the same file as node for reading and writing (which the system
// grants only to a user who may write the file itself), without looking
// its name up again where the system allows (Linux: /proc/self/fd;
// Windows: ReOpenFile); the caller confirms it is the same file. Call
// only for a regular file.
int reopen_to_edit(const ListPlace &place, const OpenFile &node, OpenFile &file);
// Creates the list, where nothing is: mode from the umask.
int create_list(const ListPlace &place, OpenFile &file);

// The exclusive lock of an edit, which another zelcomputers respects and
// which goes with its process, in two steps that an edit takes in turn:
// take_place before the list is opened, take_file once it is. POSIX: an
// advisory record lock on the open list itself (take_place does nothing).
// Windows refuses to rename over a file that anyone holds open, so a
// waiting edit must not hold the list: the lock is a named mutex for the
// list's folder (as the system resolves it) and name, taken before the
// list is opened and held through the rename (take_file does nothing).
class EditLock {
public:
    EditLock() = default;
    ~EditLock() { release(); }
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;

    // Each sets taken false when another holds the lock.
    int take_place(const ListPlace &place, bool &taken);
    int take_file(const OpenFile &list, bool &taken);
    void release();

private:
#ifdef _WIN32
    std::intptr_t mutex_ = 0;
#endif
};
void pause_briefly();

// Reads up to size bytes; got 0 at the end.
int read_some(const OpenFile &file, char *buffer, std::size_t size, std::size_t &got);

// A new file in place's folder, read and write for its owner only, under
// a short name of fixed length that any folder allows (POSIX: created
// exclusively there; name is then its name in the folder, Windows: its
// whole path).
int make_scratch(const ListPlace &place, OpenFile &file, std::filesystem::path &name);
int write_all(const OpenFile &file, std::string_view bytes);
int sync(const OpenFile &file);

// Gives it the original's owner and group; on Windows its whole security
// descriptor: owner, group and ACL (the rename keeps it).
int keep_owner(const OpenFile &original, const FileFacts &facts, const OpenFile &scratch);
// Gives it the original's ACL exactly (none when the original has none,
// whatever the folder's default), its extended attributes and its mode
// with the set-ID bits (POSIX), or its attributes (Windows: read-only
// comes back after the rename).
int keep_permissions(const OpenFile &original, const FileFacts &facts, const OpenFile &scratch);

// Puts the scratch file in the list's place, so that the list is either
// old or new: closes the scratch (a late write error shows there) and, on
// Windows, the list too, then renames within the folder. (Windows: a
// reader holding the list open refuses it for a moment; it is tried again
// for a second or two.)
int replace(const ListPlace &place, OpenFile &scratch, const std::filesystem::path &scratch_name,
            OpenFile &list);
int remove_file(const ListPlace &place, const std::filesystem::path &name);
// The rename reaches the disk with its folder (POSIX); a folder the user
// may not read is not synced.
int sync_folder(const ListPlace &place);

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
    // name as remove_file takes it, in place's folder.
    void remove_on_stop(Slot slot, const ListPlace &place, const std::filesystem::path &name);
    void forget(Slot slot);

    // What a stop removes for slot: the folder and a name in it (Windows:
    // a whole path), or a null name; for the signal handler.
    static const std::filesystem::path::value_type *name_to_remove(Slot slot,
                                                                    std::intptr_t &folder) noexcept;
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
