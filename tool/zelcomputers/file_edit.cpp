#include "file_edit.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>

#include "failure.hpp"

namespace zelcomputers {
namespace {

namespace fs = std::filesystem;

// Every refusal of an edit names what could not be done to which file.
Failure cannot(const char *what, const std::string &label, std::string_view why)
{
    return Failure{trouble, joined("cannot ", what, " ", in_quotes(label), ": ", why)};
}

// The file to replace: a link's target, so the link stays a link.
fs::path target_of(const std::string &path)
{
    const fs::path given = system_path(path);
    std::error_code error;
    if (fs::is_symlink(given, error)) {
        fs::path target = fs::canonical(given, error);
        if (error)
            throw cannot("edit", path, error.message());
        return target;
    }
    return given;
}

// What makes a file one the tool does not edit, before it is opened for
// writing and again once it is open.
void refuse_unless_editable(const std::string &label, const FileFacts &facts)
{
    if (facts.not_regular)
        throw cannot("edit", label,
                     joined("it is ", facts.not_regular, ", not a regular file; nothing written"));
    if (facts.links > 1)
        throw cannot("edit", label,
                     joined("it has ", std::to_string(facts.links),
                            " hard links, which a rewrite would part; nothing written"));
    if (facts.read_only)
        throw cannot("edit", label, "it is read-only; nothing written");
}

// Missing files in the C library's words, as everywhere else in the tool.
std::string words_for(int error)
{
    return is_missing(error) ? reason(ENOENT) : system_reason(error);
}

std::string seconds(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Removes the scratch file unless it has become the list.
struct Scratch {
    StopGuard &stops;
    OpenFile file;
    fs::path name;
    ~Scratch()
    {
        file.close();
        if (!name.empty()) {
            remove_file(name);
            stops.forget(StopGuard::scratch);
        }
    }
};

} // namespace

ListEdit::ListEdit(const std::string &path, double wait_seconds, bool create)
{
    input_.label = path;
    target_ = target_of(path);
    folder_ = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    try {
        lock(wait_seconds, create);
        read();
    } catch (...) {
        remove_made_list();
        throw;
    }
}

ListEdit::~ListEdit()
{
    remove_made_list();
}

// A list made for this edit goes with it, unless the edit replaced it.
void ListEdit::remove_made_list()
{
    FileFacts now;
    if (created_ && !replaced_ && facts_of(target_, now) == 0 && same_file(now, made_) &&
        now.size == 0)
        remove_file(target_);
}

// The open list's facts, refused unless this edit may write it; a list
// this edit created is remembered as made before any refusal.
FileFacts ListEdit::editable_facts(const std::string &label)
{
    FileFacts facts;
    if (const int error = facts_of(list_, facts); error != 0)
        throw cannot("edit", label, system_reason(error));
    if (created_)
        made_ = facts;
    // The umask may make a new list read-only: this edit may still write
    // what it made.
    facts.read_only = facts.read_only && !created_;
    refuse_unless_editable(label, facts);
    return facts;
}

void ListEdit::lock(double wait_seconds, bool create)
{
    const std::string &label = input_.label;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(wait_seconds));
    auto wait_for_lock = [&] {
        for (bool taken = false;;) {
            if (const int error = lock_.try_take(target_, list_, taken))
                throw cannot("lock", label, system_reason(error));
            if (taken)
                return;
            if (std::chrono::steady_clock::now() >= deadline)
                throw cannot("edit", label,
                             joined("another zelcomputers is editing it (waited ",
                                    seconds(wait_seconds), " s, see --wait); nothing written"));
            pause_briefly();
        }
    };
    for (;;) {
        if (!lock_is_on_the_list)
            wait_for_lock();
        FileFacts named;
        int error = facts_of(target_, named);
        created_ = false;
        if (is_missing(error) && create) {
            error = create_to_edit(target_, list_);
            if (is_existing(error))
                continue; // another edit made it first: edit that one
            if (error != 0)
                throw cannot("create", label, system_reason(error));
            created_ = true;
        } else {
            if (error != 0)
                throw cannot("open", label, words_for(error));
            refuse_unless_editable(label, named);
            if ((error = open_to_edit(target_, list_)) != 0)
                throw cannot("edit", label, system_reason(error));
        }
        const FileFacts opened = editable_facts(label);
        if (lock_is_on_the_list)
            wait_for_lock();
        // The edit waited for may have renamed a new list over the one
        // opened: then the lock is on a file that is no longer the list.
        FileFacts now;
        if (facts_of(target_, now) == 0 && same_file(now, opened)) {
            facts_ = editable_facts(label);
            if (created_)
                stops_.remove_on_stop(StopGuard::created, target_);
            return;
        }
        lock_.release();
        list_.close();
    }
}

void ListEdit::read()
{
    int error = 0;
    input_.cut = read_bounded(input_.bytes, [&](char *block, std::size_t size) -> std::ptrdiff_t {
        std::size_t got = 0;
        error = read_some(list_, block, size, got);
        return error != 0 ? -1 : static_cast<std::ptrdiff_t>(got);
    });
    if (error != 0)
        throw cannot("read", input_.label, system_reason(error));
    if (input_.cut)
        throw Failure{cannot_keep, too_large(input_.label, "; nothing written")};
    input_.stream = stream_of_bytes(input_.bytes, input_.label);
}

void ListEdit::replace(std::string_view bytes)
{
    auto cannot_write = [this](std::string_view why) { return cannot("write", input_.label, why); };
    Scratch scratch{stops_, {}, {}};
    int error;
    {
        HoldStops hold;
        error = make_scratch(folder_, scratch.file, scratch.name);
        if (error == 0)
            stops_.remove_on_stop(StopGuard::scratch, scratch.name);
    }
    if (error != 0)
        throw cannot_write(joined("cannot make a file in its folder: ", system_reason(error)));
    // Owner first: changing it may clear the set-ID bits the mode sets.
    if ((error = keep_owner(list_, facts_, scratch.file)) != 0)
        throw cannot_write(joined("the new file cannot have its owner and group: ",
                                  system_reason(error), "; nothing written"));
    if ((error = keep_the_rest(list_, facts_, scratch.file)) != 0)
        throw cannot_write(joined("the new file cannot have its mode and attributes: ",
                                  system_reason(error), "; nothing written"));
    if ((error = write_all(scratch.file, bytes)) != 0 || (error = sync(scratch.file)) != 0 ||
        (error = scratch.file.close()) != 0)
        throw cannot_write(system_reason(error));

    // Only other programs can change the list under the lock.
    FileFacts named, open_now;
    if (facts_of(target_, named) != 0 || !same_file(named, facts_) ||
        facts_of(list_, open_now) != 0 || !same_content(open_now, facts_))
        throw cannot_write("changed while editing; nothing written");
    if (!lock_is_on_the_list)
        list_.close();
    {
        HoldStops hold;
        error = zelcomputers::replace(scratch.name, target_, facts_);
        if (error == 0) {
            scratch.name.clear();
            stops_.forget(StopGuard::scratch);
            stops_.forget(StopGuard::created);
            replaced_ = true;
        }
    }
    if (error != 0)
        throw cannot_write(system_reason(error));
    sync_folder(folder_);
}

} // namespace zelcomputers
