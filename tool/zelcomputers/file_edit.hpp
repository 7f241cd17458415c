// An edit of a list file: the list's own rules (what the file read must
// be, what a rewrite may be) over a file transaction, which keeps the
// file either all old or all new, loses no other edit and cannot be
// steered elsewhere by whoever controls a folder on its path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZelComputerItem.hpp"
#include "file_transaction.hpp"
#include "input.hpp"
#include "list_file.hpp"

namespace zelcomputers {

// Says one line on standard error.
using Tell = void (*)(const std::string &message);

class ListEdit {
public:
    // Opens the list as a file transaction does (resolved once, locked,
    // waiting up to wait_seconds for another edit, created when missing
    // and create is set) and reads it and the list it holds, which must
    // come back byte for byte from a rewrite unless normalize accepts the
    // rewrite. Throws Failure: 2 for what cannot be edited (the
    // transaction's refusals), 3 for a file larger than a list can keep
    // whole or one a rewrite would change.
    ListEdit(const std::string &path, double wait_seconds, bool create, bool normalize, Tell tell);

    zel::ComputerList &list() { return file_.list; }

    // Writes the list back, unless its rewrite is what the file holds,
    // through the transaction. Refuses (2) a rewrite that the next edit
    // would refuse. On failure the list is as it was, the new file is
    // gone, and Failure (2) names the reason.
    void finish();

private:
    void read();
    void check_rewrite(const std::string &bytes) const;

    Tell tell_;
    bool normalize_;
    std::optional<zel::file::FileTransaction> transaction_;
    Input input_;
    ListFile file_; // what the bytes read say, and the list read from them
};

} // namespace zelcomputers
