// An edit of a list file from its read to its replacement, so that no
// other edit is lost, the file is either all old or all new, and nobody
// who controls a folder on its path can steer a step of it elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ZelComputerItem.hpp"
#include "input.hpp"
#include "list_file.hpp"
#include "platform.hpp"

namespace zelcomputers {

// Says one line on standard error.
using Tell = void (*)(const std::string &message);

class ListEdit {
public:
    // Resolves path once (a symbolic link's target, so the link stays a
    // link) and from then on works through the folder and the file opened:
    // opens the list, or creates it when it is missing and create is set;
    // takes its lock, waiting up to wait_seconds for another edit; reads
    // it and the list it holds, which must come back byte for byte from a
    // rewrite unless normalize accepts the rewrite. Throws Failure: 2 for
    // what cannot be edited (not a regular file, several hard links,
    // read-only, not the user's to write, a link to a missing file, locked
    // too long, changed while opened), 3 for a file larger than a list can
    // keep whole or one a rewrite would change.
    ListEdit(const std::string &path, double wait_seconds, bool create, bool normalize, Tell tell);
    ~ListEdit();
    ListEdit(const ListEdit &) = delete;
    ListEdit &operator=(const ListEdit &) = delete;

    zel::ComputerList &list() { return file_.list; }

    // Writes the list back, unless its rewrite is what the file holds: to
    // a new file beside the list with the list's owner, group, ACL, mode
    // and attributes, flushed to the disk, then renamed over the list once
    // the path still leads to the file read, unchanged. Refuses (2) a
    // rewrite that the next edit would refuse. On failure the list is as
    // it was, the new file is gone, and Failure (2) names the reason.
    void finish();

private:
    void open_and_lock(double wait_seconds, bool create);
    FileFacts open_once(bool create);
    void read();
    void check_rewrite(const std::string &bytes) const;
    void replace(std::string_view bytes);
    void remove_made_list();
    FileFacts editable_facts(const OpenFile &file);

    Tell tell_;
    bool normalize_;
    std::filesystem::path path_; // as given, for checking that it still leads to place_
    StopGuard stops_;
    ListPlace place_;
    OpenFile list_;
    EditLock lock_;
    FileFacts facts_;   // of the list as read
    FileFacts made_;    // of the list this edit created, if it did
    bool created_ = false;
    bool replaced_ = false;
    Input input_;
    ListFile file_;     // what the bytes read say, and the list read from them
};

} // namespace zelcomputers
