/*
 * ZelFileTransaction.hpp - a file replaced whole or not at all: the one
 * mechanism by which zel::ComputerList::write(path), the Python module's
 * write(path) and the zelcomputers tool's edits change a file.
 *
 * The file's path is resolved once (its folder opened, symbolic links
 * followed from the folder that holds each; in a sticky folder anyone may
 * write to, only the caller's or the folder owner's, as the kernel's
 * protected_symlinks follows them: EACCES); from then on every step goes
 * through the folder and the file opened. The file is locked (the lock
 * zelcomputers takes, waiting up to Options::wait_seconds), a new file is
 * made beside it and registered for removal should the process stop on a
 * signal or exit(), given the old one's owner and group, ACL, extended
 * attributes and mode, written, synced, checked (the name still leads to
 * the file locked, unchanged, and the path to the folder), renamed over
 * the old one, the folder synced, and the name checked to lead to the very
 * file written. A new file is made only once a stop can find it: while
 * other threads' transactions hold every place for one, it waits (up to
 * wait_seconds too). On any failure the old file is as it was and no new
 * file is left. Only a regular file of one link that may be written is
 * replaced. In a program run with standard descriptors closed (POSIX),
 * each of 0, 1 and 2 that is closed is opened on the null device and left
 * so, the way its stream is not used: no file of a transaction becomes
 * one, where a stray write to standard output would land in it.
 *
 * Compiled code, not header-only: link the static library
 * ZelComputerItem::FileTransaction (CMake, installed with this header;
 * on Linux it brings libacl and libattr). Only write(path) of the C++
 * interface needs it. On Linux without libacl and libattr it is built
 * without copying ACLs and extended attributes, and refuses a file that
 * has any (copies_acls() says which).
 */
#ifndef ZEL_FILE_TRANSACTION_HPP
#define ZEL_FILE_TRANSACTION_HPP

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zel {
namespace file {

/* What went wrong, for a caller that acts on it. */
enum class Trouble {
    system,      /* the system's error: code() is errno's (Windows: GetLastError's) */
    not_regular, /* a folder, FIFO, device or socket: invalid_argument */
    refused,     /* several hard links, read-only, a link to nothing: operation_not_permitted */
    locked,      /* another edit held the lock past wait_seconds, or the process made more new
                    files at once than a stop can remove (16) for as long:
                    resource_unavailable_try_again */
    changed,     /* changed during the transaction: resource_unavailable_try_again */
};

/* A transaction's failure: what() names what could not be done to which
 * file and why ("cannot write 'l.txt': File too large"). */
class Failure : public std::system_error {
public:
    Failure(Trouble what, std::error_code code, const std::string &message)
        : std::system_error(code, message), trouble(what), message_(message)
    {
    }
    const char *what() const noexcept override { return message_.c_str(); }
    Trouble trouble;

private:
    std::string message_;
};

struct Options {
    std::string label;       /* the file as messages name it */
    std::string kind = "file"; /* what it is, as messages name it ("list") */
    double wait_seconds = 0; /* for another edit's lock */
    bool create = false;     /* a missing file is made, mode 0666 less the umask */
    /* For a lock held too long: who holds it, and where the wait is set. */
    std::string lock_holder = "another program";
    std::string wait_hint;
    /* Asked between tries of the lock while waiting for it: true ends the
     * wait (a Failure of the system's interrupted call, EINTR), so that a
     * program's own Ctrl-C handler is not kept waiting. */
    bool (*interrupted)() = nullptr;
};

/* Replaces path's file with bytes (a missing one is made); throws Failure. */
void replace_file(const std::filesystem::path &path, std::string_view bytes, Options options);

/* Whether a new file gets the old one's ACL and extended attributes. */
bool copies_acls() noexcept;

} // namespace file
} // namespace zel

#endif
