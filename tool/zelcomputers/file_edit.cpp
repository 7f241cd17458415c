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

constexpr const char *changed_while_opened = "it changed while it was opened; nothing written";

// What makes a file one the tool does not edit, before it is opened for
// writing and again once it is open.
void refuse_unless_editable(const std::string &label, const FileFacts &facts)
{
    if (facts.link) // a link where the one resolution found a file
        throw cannot("edit", label, changed_while_opened);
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
std::string reason_for(int error)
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

// Removes the scratch file from the list's folder unless it has become
// the list.
struct Scratch {
    StopGuard &stops;
    const ListPlace &place;
    OpenFile file;
    fs::path name;
    ~Scratch()
    {
        file.close();
        if (!name.empty()) {
            remove_file(place, name);
            stops.forget(StopGuard::scratch);
        }
    }
};

} // namespace

ListEdit::ListEdit(const std::string &path, double wait_seconds, bool create, bool normalize,
                   Tell tell)
    : tell_(tell), normalize_(normalize), path_(system_path(path))
{
    input_.label = path;
    try {
        open_and_lock(wait_seconds, create);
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
    if (created_ && !replaced_ && facts_of(place_, now) == 0 && same_file(now, made_) &&
        now.size == 0)
        remove_file(place_, place_.name);
}

// The open list's facts, refused unless this edit may write it; a list
// this edit created is remembered as made before any refusal.
FileFacts ListEdit::editable_facts(const OpenFile &file)
{
    FileFacts facts;
    if (const int error = facts_of(file, facts); error != 0)
        throw cannot("edit", input_.label, system_reason(error));
    if (created_)
        made_ = facts;
    // The umask may make a new list read-only: this edit may still write
    // what it made. An open without access (O_PATH) is never read-only.
    facts.read_only = facts.read_only && !created_;
    refuse_unless_editable(input_.label, facts);
    return facts;
}

// Opens the list in its folder, or creates it, and gives its facts: only
// a regular file of one link is ever opened for writing, and only once
// fstat of what was opened without access says it is one.
FileFacts ListEdit::open_once(bool create)
{
    const std::string &label = input_.label;
    FileFacts named;
    int error = facts_of(place_, named);
    created_ = false;
    if (is_missing(error) && create) {
        error = create_list(place_, list_);
        if (error != 0 && !is_existing(error)) // another edit made it first: edit that one
            throw cannot("create", label, system_reason(error));
        created_ = error == 0;
        if (created_)
            return editable_facts(list_);
    } else if (error != 0) {
        throw cannot("open", label, reason_for(error));
    } else {
        refuse_unless_editable(label, named);
    }
    OpenFile node;
    if ((error = open_list(place_, node)) != 0)
        throw cannot(is_missing(error) ? "open" : "edit", label, reason_for(error));
    const FileFacts checked = editable_facts(node);
    if ((error = reopen_to_edit(place_, node, list_)) != 0)
        throw cannot("edit", label, system_reason(error));
    const FileFacts opened = editable_facts(list_);
    if (!same_file(opened, checked))
        throw cannot("edit", label, changed_while_opened);
    return opened;
}

void ListEdit::open_and_lock(double wait_seconds, bool create)
{
    const std::string &label = input_.label;
    if (const int error = locate(path_, place_); error != 0 || !place_.dangling_link.empty()) {
        if (!place_.dangling_link.empty())
            throw cannot("edit", label,
                         joined("it is a symbolic link to ", in_quotes(place_.dangling_link),
                                ", which does not exist; nothing written"));
        throw cannot(is_missing(error) && create ? "create" : "open", label, reason_for(error));
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(wait_seconds));
    auto wait_for = [&](auto take) {
        for (bool taken = false;;) {
            if (const int error = take(taken))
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
        wait_for([&](bool &taken) { return lock_.take_place(place_, taken); });
        const FileFacts opened = open_once(create);
        wait_for([&](bool &taken) { return lock_.take_file(list_, taken); });
        // The edit waited for may have renamed a new list over the one
        // opened: then the lock is on a file that is no longer the list.
        // What it holds now (a hard link or a chmod made meanwhile too) is
        // checked again.
        FileFacts now;
        if (facts_of(place_, now) == 0 && same_file(now, opened)) {
            facts_ = editable_facts(list_);
            if (created_)
                stops_.remove_on_stop(StopGuard::created, place_, place_.name);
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
    const FilePtr stream = stream_of_bytes(input_.bytes, input_.label);
    file_ = read_list_file(input_.bytes, stream.get(), normalize_);
    if (file_.survey.byte_order_mark || file_.byte_order_mark_dropped)
        tell_(mark_warning(input_.label));
    if (file_.survey.first_odd && !normalize_)
        throw Failure{cannot_keep, joined(at_line(input_.label, *file_.survey.first_odd),
                                          ": a rewrite would not keep it as it is; "
                                          "nothing written (--normalize accepts the rewrite)")};
}

// What is written, a plain edit must take as it is: never a file that
// the next add or remove would refuse.
void ListEdit::check_rewrite(const std::string &bytes) const
{
    const Survey next = survey(bytes);
    const std::optional<LineNote> &odd = next.first_lost ? next.first_lost : next.first_odd;
    if (odd)
        throw cannot("write", input_.label,
                     joined("its line ", std::to_string(odd->line), " would be ", odd->what,
                            ", which the next edit refuses; nothing written"));
}

void ListEdit::finish()
{
    const std::string bytes = rewrite(file_.list, file_.survey.line_end);
    if (bytes == input_.bytes)
        return;
    check_rewrite(bytes);
    replace(bytes);
    if (created_)
        tell_(joined("created ", in_quotes(input_.label)));
    const Survey &survey = file_.survey;
    if (!normalize_)
        return;
    // Each line the rewrite cut or dropped, and what of it went.
    for (const LineNote &line : survey.rewritten)
        tell_(at_line(input_.label, line));
    if (file_.byte_order_mark_dropped || survey.lines_changed > 0 || survey.lines_gone > 0)
        tell_(joined("normalized: ", file_.byte_order_mark_dropped ? "byte-order mark dropped, " : "",
                     plural(survey.lines_changed, "line", "lines"), " changed, ",
                     plural(survey.lines_gone, "line", "lines"), " gone"));
}

void ListEdit::replace(std::string_view bytes)
{
    auto cannot_write = [this](std::string_view why) { return cannot("write", input_.label, why); };
    Scratch scratch{stops_, place_, {}, {}};
    int error;
    {
        HoldStops hold;
        error = make_scratch(place_, scratch.file, scratch.name);
        if (error == 0)
            stops_.remove_on_stop(StopGuard::scratch, place_, scratch.name);
    }
    if (error != 0)
        throw cannot_write(joined("cannot make a file in its folder: ", system_reason(error)));
    // Owner first: changing it may clear the set-ID bits the mode sets.
    if ((error = keep_owner(list_, facts_, scratch.file)) != 0)
        throw cannot_write(joined("the new file cannot have its owner and group: ",
                                  system_reason(error), "; nothing written"));
    if ((error = keep_permissions(list_, facts_, scratch.file)) != 0)
        throw cannot_write(joined("the new file cannot have its mode and attributes: ",
                                  system_reason(error), "; nothing written"));
    if ((error = write_all(scratch.file, bytes)) != 0 || (error = sync(scratch.file)) != 0)
        throw cannot_write(system_reason(error));

    // Only other programs can change the list under the lock; and the path
    // must still lead to the folder and the name this edit works in.
    FileFacts named, open_now;
    if (facts_of(place_, named) != 0 || !same_file(named, facts_) ||
        facts_of(list_, open_now) != 0 || !same_content(open_now, facts_) ||
        !still_leads_to(path_, place_))
        throw cannot_write("changed while editing; nothing written");
    {
        HoldStops hold;
        error = zelcomputers::replace(place_, scratch.file, scratch.name, list_);
        if (error == 0) {
            scratch.name.clear();
            stops_.forget(StopGuard::scratch);
            stops_.forget(StopGuard::created);
            replaced_ = true;
        }
    }
    if (error != 0)
        throw cannot_write(system_reason(error));
    // The list is replaced, but the rename may not survive a crash.
    if ((error = sync_folder(place_)) != 0)
        throw cannot_write(joined("the new list is in place, but its folder cannot be synced: ",
                                  system_reason(error)));
}

} // namespace zelcomputers
