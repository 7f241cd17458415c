#include "file_transaction.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace zel::file {
namespace {

namespace fs = std::filesystem;

std::string in_quotes(std::string_view text)
{
    std::string quoted = "'";
    quoted += text;
    quoted += "'";
    return quoted;
}

#ifdef _WIN32
constexpr int interrupted_call = 995; // ERROR_OPERATION_ABORTED
#else
constexpr int interrupted_call = EINTR;
#endif

constexpr const char *changed_while_opened = "it changed while it was opened; nothing written";

// What makes a file one a transaction does not replace, before it is
// opened for writing and again once it is open: the trouble, and why.
std::pair<Trouble, std::string> unless_editable(const FileFacts &facts)
{
    if (facts.link) // a link where the one resolution found a file
        return {Trouble::changed, changed_while_opened};
    if (facts.not_regular)
        return {Trouble::not_regular,
                std::string("it is ") + facts.not_regular + ", not a regular file; nothing written"};
    if (facts.links > 1)
        return {Trouble::refused, "it has " + std::to_string(facts.links) +
                                      " hard links, which a rewrite would part; nothing written"};
    if (facts.read_only)
        return {Trouble::refused, "it is read-only; nothing written"};
    return {Trouble::system, {}};
}

// Missing files in the C library's words.
std::string reason_for(int error)
{
    return is_missing(error) ? std::string(std::strerror(ENOENT)) : system_reason(error);
}

std::string seconds(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::error_code error_code_for(Trouble trouble, int code)
{
    switch (trouble) {
    case Trouble::system:
#ifdef _WIN32
        return {code, std::system_category()};
#else
        return {code, std::generic_category()};
#endif
    case Trouble::not_regular: return std::make_error_code(std::errc::invalid_argument);
    case Trouble::refused: return std::make_error_code(std::errc::operation_not_permitted);
    case Trouble::locked:
    case Trouble::changed: break;
    }
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

// The new file, removed from the folder unless it has become the file.
struct NewFile {
    const Place &place;
    OpenFile file;
    fs::path name;
    std::optional<Registered> registered;
    ~NewFile()
    {
        file.close();
        if (!name.empty()) {
            remove_file(place, name);
            registered.reset();
        }
    }
};

} // namespace

std::chrono::steady_clock::time_point FileTransaction::deadline_of_wait() const
{
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(options_.wait_seconds));
}

// A moment's wait for what another holds, while there is time left: past
// the deadline, or when the caller says it is interrupted, the failure.
void FileTransaction::pause_until(std::chrono::steady_clock::time_point deadline, const char *what,
                                  std::string_view why) const
{
    if (std::chrono::steady_clock::now() >= deadline)
        fail(Trouble::locked, 0, what, why);
    pause_briefly();
    if (options_.interrupted != nullptr && options_.interrupted())
        fail(Trouble::system, interrupted_call, what, system_reason(interrupted_call) + "; nothing written");
}

// A slot for a file about to be made, so that a stop can remove it: while
// other transactions of the process hold every one, a wait for one.
void FileTransaction::take_slot(std::optional<Registered> &slot,
                                std::chrono::steady_clock::time_point deadline, const char *what) const
{
    for (;;) {
        if (slot.emplace().held())
            return;
        slot.reset();
        pause_until(deadline, what,
                    "more files are being made in this process at once than a stop can remove (" +
                        std::to_string(registered_slots) + "; waited " + seconds(options_.wait_seconds) +
                        " s); nothing written");
    }
}

void FileTransaction::fail(Trouble trouble, int code, const char *what, std::string_view why) const
{
    throw Failure(trouble, error_code_for(trouble, code),
                  std::string("cannot ") + what + " " + in_quotes(options_.label) + ": " + std::string(why));
}

FileTransaction::FileTransaction(const fs::path &path, Options options)
    : options_(std::move(options)), path_(path)
{
    try {
        open_and_lock();
    } catch (...) {
        remove_made_file();
        throw;
    }
}

FileTransaction::~FileTransaction()
{
    remove_made_file();
}

// A file made for this transaction goes with it, unless it was committed.
void FileTransaction::remove_made_file()
{
    FileFacts now;
    if (created_ && !committed_ && facts_of(place_, now) == 0 && same_file(now, made_) &&
        now.size == 0)
        remove_file(place_, place_.name);
    made_registered_.reset();
}

// The open file's facts, refused unless this transaction may write it; a
// file it created is remembered as made before any refusal.
FileFacts FileTransaction::editable_facts(const OpenFile &file)
{
    FileFacts facts;
    if (const int error = facts_of(file, facts); error != 0)
        fail(Trouble::system, error, "edit", system_reason(error));
    if (created_)
        made_ = facts;
    // The umask may make a new file read-only: this transaction may still
    // write what it made. An open without access (O_PATH) is never
    // read-only.
    facts.read_only = facts.read_only && !created_;
    if (const auto [trouble, why] = unless_editable(facts); !why.empty())
        fail(trouble, 0, "edit", why);
    return facts;
}

// Opens the file in its folder, or creates it, and gives its facts: only
// a regular file of one link is ever opened for writing, and only once
// fstat of what was opened without access says it is one.
FileFacts FileTransaction::open_once()
{
    FileFacts named;
    int error = facts_of(place_, named);
    created_ = false;
    if (is_missing(error) && options_.create) {
        error = create_file(place_, file_);
        if (error != 0 && !is_existing(error)) // another made it first: edit that one
            fail(Trouble::system, error, "create", system_reason(error));
        created_ = error == 0;
        if (created_)
            return editable_facts(file_);
    } else if (error != 0) {
        fail(Trouble::system, error, "open", reason_for(error));
    } else if (const auto [trouble, why] = unless_editable(named); !why.empty()) {
        fail(trouble, 0, "edit", why);
    }
    OpenFile node;
    if ((error = open_node(place_, node)) != 0)
        fail(Trouble::system, error, is_missing(error) ? "open" : "edit", reason_for(error));
    const FileFacts checked = editable_facts(node);
    if ((error = reopen_to_edit(place_, node, file_)) != 0)
        fail(Trouble::system, error, "edit", system_reason(error));
    const FileFacts opened = editable_facts(file_);
    if (!same_file(opened, checked))
        fail(Trouble::changed, 0, "edit", changed_while_opened);
    return opened;
}

void FileTransaction::open_and_lock()
{
    if (const int error = hold_standard_descriptors())
        fail(Trouble::system, error, "open", "the standard descriptors cannot be held: " + system_reason(error));
    if (const int error = locate(path_, place_); error != 0 || !place_.dangling_link.empty()) {
        if (!place_.dangling_link.empty())
            fail(Trouble::refused, 0, "edit",
                 "it is a symbolic link to " + in_quotes(place_.dangling_link) +
                     ", which does not exist; nothing written");
        fail(Trouble::system, error, is_missing(error) && options_.create ? "create" : "open",
             reason_for(error));
    }
    const auto deadline = deadline_of_wait();
    auto wait_for = [&](auto take) {
        for (bool taken = false;;) {
            if (const int error = take(taken))
                fail(Trouble::system, error, "lock", system_reason(error));
            if (taken)
                return;
            pause_until(deadline, "edit",
                        options_.lock_holder + " is editing it (waited " + seconds(options_.wait_seconds) +
                            " s" + options_.wait_hint + "); nothing written");
        }
    };
    for (;;) {
        wait_for([&](bool &taken) { return lock_.take_place(place_, taken); });
        FileFacts opened;
        // A file made here is registered before a stop can leave it
        // behind (its slot taken first), and only while this edit holds
        // it: one that another edit locked first is that edit's to replace.
        if (options_.create)
            take_slot(made_registered_, deadline, "create");
        {
            HoldStops hold;
            opened = open_once();
            bool taken = false;
            if (created_ && lock_.take_file(file_, taken) == 0 && taken)
                made_registered_->name(place_, place_.name);
            else
                made_registered_.reset();
        }
        wait_for([&](bool &taken) { return lock_.take_file(file_, taken); });
        // The transaction waited for may have renamed a new file over the
        // one opened: then the lock is on a file that is no longer there.
        // What it holds now (a hard link or a chmod made meanwhile too) is
        // checked again.
        FileFacts now;
        if (facts_of(place_, now) == 0 && same_file(now, opened)) {
            facts_ = editable_facts(file_);
            return;
        }
        made_registered_.reset();
        lock_.release();
        file_.close();
    }
}

std::size_t FileTransaction::read(char *buffer, std::size_t size)
{
    std::size_t got = 0;
    if (const int error = read_some(file_, buffer, size, got))
        fail(Trouble::system, error, "read", system_reason(error));
    return got;
}

void FileTransaction::commit(std::string_view bytes)
{
    auto cannot_write = [this](Trouble trouble, int code, std::string_view why) {
        fail(trouble, code, "write", why);
    };
    NewFile scratch{place_, {}, {}, {}};
    int error;
    take_slot(scratch.registered, deadline_of_wait(), "write");
    {
        HoldStops hold;
        error = make_scratch(place_, scratch.file, scratch.name);
        if (error == 0)
            scratch.registered->name(place_, scratch.name);
    }
    if (error != 0)
        cannot_write(Trouble::system, error, "cannot make a file in its folder: " + system_reason(error));
    // Owner first: changing it may clear the set-ID bits the mode sets.
    if ((error = keep_owner(file_, facts_, scratch.file)) != 0)
        cannot_write(Trouble::system, error,
                     "the new file cannot have its owner and group: " + system_reason(error) +
                         "; nothing written");
    if ((error = keep_permissions(file_, facts_, scratch.file)) != 0)
        cannot_write(Trouble::system, error,
                     "the new file cannot have its mode and attributes: " + system_reason(error) +
                         "; nothing written");
    FileFacts written;
    if ((error = write_all(scratch.file, bytes)) != 0 || (error = sync(scratch.file)) != 0 ||
        (error = facts_of(scratch.file, written)) != 0)
        cannot_write(Trouble::system, error, system_reason(error));

    // Only other programs can change the file under the lock; and the path
    // must still lead to the folder and the name this transaction works
    // in. A check that cannot be made says why, not that something changed.
    FileFacts named, open_now;
    bool leads = false;
    if ((error = facts_of(place_, named)) == 0 && (error = facts_of(file_, open_now)) == 0)
        error = still_leads_to(path_, place_, leads);
    if (error != 0 && !is_missing(error))
        cannot_write(Trouble::system, error, system_reason(error) + "; nothing written");
    if (error != 0 || !same_file(named, facts_) || !same_content(open_now, facts_) || !leads)
        cannot_write(Trouble::changed, 0, "changed while editing; nothing written");
    // Until the check after the rename, another edit that opens the new
    // file must wait: one that replaced it meanwhile would look like a swap.
    EditLock handed_over;
    if ((error = handed_over.hold_new(scratch.file)) != 0)
        cannot_write(Trouble::system, error, system_reason(error) + "; nothing written");
    {
        HoldStops hold;
        error = replace(place_, scratch.file, scratch.name, file_);
        if (error == 0) {
            scratch.name.clear();
            scratch.registered.reset();
            committed_ = true;
            made_registered_.reset();
        }
    }
    if (error != 0)
        cannot_write(Trouble::system, error, system_reason(error));
    const int synced = sync_folder(place_);
    // Whoever owns the folder could have put another file under the new
    // file's name before the rename: the write is done only if the name
    // now leads to the very file written.
    FileFacts now;
    if ((error = facts_of(place_, now)) != 0 && !is_missing(error))
        cannot_write(Trouble::system, error,
                     system_reason(error) + "; the new " + options_.kind + " is not known to be in place");
    if (error != 0 || !same_file(now, written))
        cannot_write(Trouble::changed, 0,
                     "changed while editing; another file than the one written is in its place");
    // The file is replaced, but the rename may not survive a crash.
    if (synced != 0)
        cannot_write(Trouble::system, synced,
                     "the new " + options_.kind + " is in place, but its folder cannot be synced: " +
                         system_reason(synced));
}

void replace_file(const fs::path &path, std::string_view bytes, Options options)
{
    options.create = true;
    FileTransaction transaction(path, std::move(options));
    transaction.commit(bytes);
}

} // namespace zel::file
