// What POSIX and Windows do differently for a file transaction: one
// interface for both, made by file_system_posix.cpp or
// file_system_windows.cpp (what they share is in file_system.cpp). Only
// file_transaction.cpp calls it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zel::file {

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

// Where a file is: the folder that holds it, opened once, and its name
// there. Every step of an edit after locate goes through these, never
// through the path again. POSIX: the folder is a descriptor (O_PATH where
// there is one) and name a name in it. Windows: the folder is a handle
// that keeps it from being moved or deleted while it is open, and name
// is the file's whole path in that folder.
struct Place {
    OpenFile folder;
    std::filesystem::path name;
    std::string dangling_link; // when the path is a symbolic link to nothing: its text
};

// Opens each of the standard descriptors 0, 1 and 2 that is closed on the
// null device, the way its stream is not used (0 for writing, 1 and 2 for
// reading), so that a read or write of it still fails as on the closed
// one: no file opened after it, by this thread or another, can become one,
// where a stray write to standard output would land in it. Left open.
// POSIX; nothing on Windows, whose files are handles.
int hold_standard_descriptors();

// Resolves path once, following the symbolic links it names (the final
// one too, so that a link stays a link and its target is edited): opens
// the folder of the file it names and gives the name in it. A missing
// file is not an error here (open_node tells it); a link to a missing
// file sets dangling_link.
int locate(const std::filesystem::path &path, Place &place);

// Whether path, resolved again, still leads to place's folder and name:
// only compared, never used to open anything. A path that no longer
// resolves (a folder on it moved or gone) does not lead there; any other
// failure of the resolution (out of descriptors, say) is its error.
int still_leads_to(const std::filesystem::path &path, const Place &place, bool &leads);

// The facts of what place names now, without following a link. Names
// that are devices whatever the folder (Windows' NUL, CON, \\.\...)
// are "a device" without being opened.
int facts_of(const Place &place, FileFacts &facts);

// Opens what place names without following a link and without leave to
// read or write it (O_PATH; elsewhere read-only, without waiting on a
// FIFO or taking a terminal): for its facts, which decide whether it is
// opened for writing at all.
int open_node(const Place &place, OpenFile &node);
// Opens the same file as node for reading and writing (which the system
// grants only to a user who may write the file itself), without looking
// its name up again where the system allows (Linux: /proc/self/fd;
// Windows: ReOpenFile); the caller confirms it is the same file. Call
// only for a regular file.
int reopen_to_edit(const Place &place, const OpenFile &node, OpenFile &file);
// Creates the file, where nothing is: mode from the umask.
int create_file(const Place &place, OpenFile &file);

// The exclusive lock of an edit, which every transaction respects and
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
    int take_place(const Place &place, bool &taken);
    int take_file(const OpenFile &list, bool &taken);
    // The lock of a new file about to be renamed over the list, held after
    // the rename (and its descriptor's close) until release: an edit that
    // opens the new list waits until this one has checked it is in place.
    // POSIX alone; Windows' lock is the place's, held through the rename.
    int hold_new(const OpenFile &made);
    void release();

private:
#ifdef _WIN32
    std::intptr_t mutex_ = 0;
#else
    OpenFile held_;
#endif
};
void pause_briefly();

// Reads up to size bytes; got 0 at the end.
int read_some(const OpenFile &file, char *buffer, std::size_t size, std::size_t &got);

// A new file in place's folder, read and write for its owner only, under
// a short name of fixed length that any folder allows (POSIX: created
// exclusively there; name is then its name in the folder, Windows: its
// whole path).
int make_scratch(const Place &place, OpenFile &file, std::filesystem::path &name);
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
int replace(const Place &place, OpenFile &scratch, const std::filesystem::path &scratch_name,
            OpenFile &list);
int remove_file(const Place &place, const std::filesystem::path &name);
// The rename reaches the disk with its folder (POSIX); a folder the user
// may not read is not synced.
int sync_folder(const Place &place);

// A file that a stop or exit() removes while it is registered: a
// transaction's new file, and a file it created. It registers when made
// and forgets when it has become the file or has been removed, so that no
// caller has to remember. While any is registered, SIGINT, SIGTERM and
// SIGHUP (Windows: SIGINT, SIGTERM, SIGBREAK) that would end the process
// remove every registered file first and then end it as that signal does,
// so a shell sees the signal's status; a signal the program handles goes
// to its handler (the program goes on, and each transaction removes its
// files as it unwinds), and one it ignores stays ignored. Up to 16 files
// at once are registered: a transaction takes a slot before it makes a
// file (waiting while every one is taken), and names the file in it once
// it is made.
class Registered {
public:
    Registered(); // takes a free slot, if there is one
    ~Registered() { forget(); }
    Registered(const Registered &) = delete;
    Registered &operator=(const Registered &) = delete;
    bool held() const { return slot_ >= 0; } // false: every slot was taken
    // name as remove_file takes it, in place's folder.
    void name(const Place &place, const std::filesystem::path &name);
    void forget();

private:
    int slot_ = -1;
};

// For the signal handlers and exit(): the registered file of slot (a
// folder and a name in it; Windows: a whole path), or null.
const std::filesystem::path::value_type *registered_name(int slot, std::intptr_t &folder) noexcept;
constexpr int registered_slots = 16;
// The platform's side: its stop handlers in place (or back as they were).
void install_stop_handlers();
void restore_stop_handlers();
// Removes every registered file now (at exit()).
void remove_registered() noexcept;

// Holds the stops back while it lives (POSIX): a stop between a rename
// and forgetting its scratch name waits until both are done.
class HoldStops {
public:
    HoldStops();
    ~HoldStops();
    HoldStops(const HoldStops &) = delete;
    HoldStops &operator=(const HoldStops &) = delete;
};

} // namespace zel::file
