// A file transaction, step by step, for a caller that reads the file
// first (the tool's edits); replace_file (ZelFileTransaction.hpp) is one
// for a caller that has the bytes. It knows nothing of lists; its callers
// decide what the new bytes are.
//
// The states of a transaction and the calls that move it on:
//
//    FileTransaction(path, options)
//      resolve the path once: the folder opened, links followed from the
//      folder that holds each, the name in the last folder; from here on
//      every step goes through that folder and the file opened, never
//      through the path again
//      lock (waiting up to wait_seconds, unless interrupted() ends the
//      wait), open the file or create it,
//      refuse what is not a regular file of one link that may be written;
//      a file created here is registered for removal as it is made (once
//      its lock is taken: one another edit locked first is that edit's)
//            |
//            v           (any failure: Failure, nothing changed)
//      [open]  -- read() gives its bytes --
//            |
//            | commit(bytes)    (destructor, or a failure in commit:
//            v                   rolled back: the new file and a file
//      new file made in the      created here removed, the file as it
//      folder, registered for    was; a stop, exit() likewise)
//      removal on a stop or
//      exit(); owner and group, ACL, extended attributes and mode copied
//      once; written, synced; checked: the name still leads to the file
//      locked, unchanged, and the path to the folder held; renamed over
//      the file, the folder synced; the name now leads to the very file
//      written
//            |
//            v
//      [committed]  (the new file forgotten: it is the file now)
//
// Every failure names what could not be done to which file (the label the
// caller gives) and why, and leaves the file as it was.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ZelFileTransaction.hpp"
#include "file_system.hpp"

namespace zel::file {

class FileTransaction {
public:
    FileTransaction(const std::filesystem::path &path, Options options);
    ~FileTransaction(); // rolls back unless committed
    FileTransaction(const FileTransaction &) = delete;
    FileTransaction &operator=(const FileTransaction &) = delete;

    // Up to size bytes of the file, 0 at its end.
    std::size_t read(char *buffer, std::size_t size);
    bool created() const { return created_; }
    // Replaces the file with bytes, as the picture above says.
    void commit(std::string_view bytes);

private:
    void open_and_lock();
    FileFacts open_once();
    FileFacts editable_facts(const OpenFile &file);
    void remove_made_file();
    std::chrono::steady_clock::time_point deadline_of_wait() const;
    void pause_until(std::chrono::steady_clock::time_point deadline, const char *what,
                     std::string_view why) const;
    void take_slot(std::optional<Registered> &slot, std::chrono::steady_clock::time_point deadline,
                   const char *what) const;
    [[noreturn]] void fail(Trouble trouble, int code, const char *what, std::string_view why) const;

    Options options_;
    std::filesystem::path path_; // as given, for checking that it still leads to place_
    Place place_;
    OpenFile file_;
    EditLock lock_;
    FileFacts facts_; // of the file as opened
    FileFacts made_;  // of the file this transaction created, if it did
    bool created_ = false;
    bool committed_ = false;
    std::optional<Registered> made_registered_;
};

} // namespace zel::file
