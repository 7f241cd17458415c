/*
 * Carries one edit of a list file from opening to commit. The constructor opens the transaction
 * and reads the file into a list, refusing one that cannot be rewritten faithfully; the caller
 * then changes the list, and finish writes it back. The survey made at reading time is kept, as it
 * supplies the line ending for the rewrite and the report of what normalizing changed. Failures
 * thrown by the transaction are translated into the tool's own.
 */
#include "file_edit.hpp"

#include "failure.hpp"
#include "platform.hpp"

namespace zelcomputers {
namespace {

// The transaction's refusals are the tool's trouble (2), in its words.
template <typename Call>
decltype(auto) as_trouble(Call &&call)
{
    // Returns whatever the call returns, void included, so it can wrap both a read with a result
    // and a plain commit.
    try {
        return call();
    } catch (const zel::file::Failure &failure) {
        throw Failure{trouble, failure.what()};
    }
}

} // namespace

ListEdit::ListEdit(const std::string &path, double wait_seconds, bool create, bool normalize,
                   Tell tell)
    : tell_(tell), normalize_(normalize)
{
    input_.label = path;
    zel::file::Options options;
    options.label = path;
    options.kind = "list";
    options.wait_seconds = wait_seconds;
    options.create = create;
    options.lock_holder = "another zelcomputers";
    options.wait_hint = ", see --wait";
    // Built here rather than in the initializer list, since the options must be filled first and a
    // refusal translated. read() depends on it being open.
    as_trouble([&] { transaction_.emplace(system_path(path), std::move(options)); });
    read();
}

void ListEdit::read()
{
    input_.cut = as_trouble([&] {
        return zel::read_bounded(input_.bytes, [&](char *block, std::size_t size) -> std::ptrdiff_t {
            return static_cast<std::ptrdiff_t>(transaction_->read(block, size));
        });
    });
    // Rewriting from a partial read would lose the rest of the file, so even normalize does not
    // get past this.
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
    // A line that would be lost is reported ahead of one that would merely be odd.
    const std::optional<LineNote> &odd = next.first_lost ? next.first_lost : next.first_odd;
    if (odd)
        throw Failure{trouble, joined("cannot write ", in_quotes(input_.label), ": its line ",
                                      std::to_string(odd->line), " would be ", odd->what,
                                      ", which the next edit refuses; nothing written")};
}

void ListEdit::finish()
{
    const std::string bytes = rewrite(file_.list, file_.survey.line_end);
    // An unchanged rewrite ends here, with no commit and no normalizing report.
    if (bytes == input_.bytes)
        return;
    check_rewrite(bytes);
    as_trouble([&] { transaction_->commit(bytes); });
    if (transaction_->created())
        tell_(joined("created ", in_quotes(input_.label)));
    // Describes the file as it was read, so the counts below cover what normalizing did and not
    // the caller's own edit.
    const Survey &survey = file_.survey;
    if (!normalize_)
        return;
    // Each line the rewrite cut or dropped, and what of it went.
    for (const LineNote &line : survey.rewritten)
        tell_(at_line(input_.label, line));
    if (survey.lines_not_named > 0)
        tell_(joined(input_.label, ": and ", plural(survey.lines_not_named, "line", "lines"),
                     " more, not named one by one"));
    if (file_.byte_order_mark_dropped || survey.lines_changed > 0 || survey.lines_gone > 0)
        tell_(joined("normalized: ", file_.byte_order_mark_dropped ? "byte-order mark dropped, " : "",
                     plural(survey.lines_changed, "line", "lines"), " changed, ",
                     plural(survey.lines_gone, "line", "lines"), " gone"));
}

} // namespace zelcomputers
