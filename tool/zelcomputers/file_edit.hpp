// An edit of a list file from its read to its replacement, so that no
// other edit is lost and the file is either all old or all new.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "input.hpp"
#include "platform.hpp"

namespace zelcomputers {

class ListEdit {
public:
    // Opens path to edit (a symbolic link's target, so the link stays a
    // link), or creates it when it is missing and create is set; takes its
    // lock, waiting up to wait_seconds for another edit; reads it. Throws
    // Failure: 2 for what cannot be edited (not a regular file, several
    // hard links, read-only, not the user's to write, locked too long),
    // 3 for a file larger than a list can keep whole.
    ListEdit(const std::string &path, double wait_seconds, bool create);
    ~ListEdit();
    ListEdit(const ListEdit &) = delete;
    ListEdit &operator=(const ListEdit &) = delete;

    const Input &input() const { return input_; }
    Input &input() { return input_; }
    bool created() const { return created_; }

    // Writes bytes to a new file beside the list with the list's owner,
    // group, mode and attributes, flushes it to the disk, checks that the
    // path still names the file read, unchanged, and renames the new file
    // over it. On failure the list is as it was, the new file is gone, and
    // Failure (2) names the reason.
    void replace(std::string_view bytes);

private:
    void lock(double wait_seconds, bool create);
    void read();
    void remove_made_list();
    FileFacts editable_facts(const std::string &label);

    StopGuard stops_;
    std::filesystem::path target_;
    std::filesystem::path folder_;
    OpenFile list_;
    EditLock lock_;
    FileFacts facts_;   // of the list as read
    FileFacts made_;    // of the list this edit created, if it did
    bool created_ = false;
    bool replaced_ = false;
    Input input_;
};

} // namespace zelcomputers
