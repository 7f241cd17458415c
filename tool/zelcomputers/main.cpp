// zelcomputers: list, find, add, remove, image and check the computers of
// a list file. The commands live here; the command line, the output formats, the
// file's own bytes and an edit's whole transaction each have a file of
// their own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "ZelComputerItem.hpp"
#include "check.hpp"
#include "command_line.hpp"
#include "failure.hpp"
#include "file_edit.hpp"
#include "formats.hpp"
#include "file_transaction.hpp"
#include "platform.hpp"
#include "input.hpp"
#include "list_file.hpp"

#ifndef ZELCOMPUTERS_VERSION
#define ZELCOMPUTERS_VERSION "unknown"
#endif

namespace zelcomputers {
namespace {

// Every message is made safe for the terminal: paths, names and
// arguments may hold any byte.
void note(const std::string &message)
{
    std::fprintf(stderr, "zelcomputers: %s\n", terminal_text(message).c_str());
}

// Every command names a byte-order mark: it is why the first IP address
// is not found.
Survey surveyed(const Input &input)
{
    Survey found = survey(input.bytes);
    if (found.byte_order_mark)
        note(mark_warning(input.label));
    return found;
}

// list and find keep what they printed; each line the list cannot keep as
// written is named as check names it (what the library made of it), and
// input past what a list can keep whole.
int lost_status(const Input &input, const Survey &survey)
{
    for (const zel::survey::Finding &finding : survey.lost)
        note(zel::survey::compiler_style(input.label, finding));
    if (input.cut)
        note(too_large(input.label, ": read no further"));
    return survey.first_lost || input.cut ? cannot_keep : done;
}

// What list, find and image start from: the input, and what its bytes
// say (a byte-order mark named at once).
struct Reading {
    Input input;
    Survey survey;

    explicit Reading(const std::string &file) : input(read_input(file)), survey(surveyed(input)) {}
    int lost_status() const { return zelcomputers::lost_status(input, survey); }
};

int run_list(const Request &request)
{
    const Reading reading(request.file);
    const zel::ComputerList list = zel::ComputerList::read(reading.input.stream.get());
    print_computers(stdout, request.format, list.view());
    if (request.format == Format::text)
        note(plural(list.size(), "computer", "computers"));
    return reading.lost_status();
}

int run_find(const Request &request)
{
    const Reading reading(request.file);
    const zel::ComputerList list = zel::ComputerList::read(reading.input.stream.get());
    std::vector<zel::Computer> found;
    int status = done;
    for (const std::string &wanted : request.operands) {
        if (const auto at = list.find(wanted)) {
            found.push_back(list[*at]);
        } else {
            note(joined(in_quotes(wanted), ": no such computer"));
            status = not_found;
        }
    }
    print_computers(stdout, request.format, found);
    return worse(status, reading.lost_status());
}

int run_image(const Request &request)
{
    const Reading reading(request.file);
    // Any input, a pipe too: its bytes are known, and so the most its image
    // can need.
    const zel::FlatImage image =
        zel::flat_image(reading.input.stream.get(), reading.input.bytes.size());
    const zel::ComputerView computers = image.view();
    std::printf("flat image: %s, %s\n", plural(image.size(), "byte", "bytes").c_str(),
                plural(computers.size(), "computer", "computers").c_str());
    print_computers(stdout, Format::text, computers);
    return reading.lost_status();
}

int run_add(const Request &request)
{
    const std::string &ip = request.operands[0];
    const std::string &name = request.operands[1];
    if (const zel::Refusal refused = zel::check_computer(ip, name); refused != zel::Refusal::none)
        throw usage_error(joined("add: ", zel::reason(refused)));
    ListEdit edit(request.file, request.wait_seconds, true, request.normalize, note);
    zel::ComputerList &list = edit.list();
    const auto at = list.find_ip(ip);
    const std::string old_name = at ? std::string(list[*at].name) : std::string();
    try {
        list.add(name, ip);
    } catch (const zel::RefusedComputer &refused) {
        // The texts passed above: only a full list is left to refuse them.
        throw Failure{cannot_keep, joined(refused.what(), "; nothing written")};
    }
    edit.finish();
    if (!at)
        note(joined("added ", ip, " ", in_quotes(name)));
    else if (old_name != name)
        note(joined("renamed ", ip, " from ", in_quotes(old_name), " to ", in_quotes(name)));
    else
        note(joined(ip, " is already ", in_quotes(name)));
    return done;
}

int run_remove(const Request &request)
{
    ListEdit edit(request.file, request.wait_seconds, false, request.normalize, note);
    zel::ComputerList &list = edit.list();
    int status = done;
    std::vector<std::string> removed;
    for (const std::string &wanted : request.operands) {
        const auto at = list.find(wanted);
        if (!at) {
            note(joined(in_quotes(wanted), ": no such computer"));
            status = not_found;
            continue;
        }
        const zel::Computer computer = list[*at];
        removed.push_back(joined("removed ", computer.ip, " ", in_quotes(computer.name)));
        list.remove(wanted);
    }
    edit.finish();
    for (const std::string &line : removed)
        note(line);
    return status;
}

int run(const Request &request)
{
    switch (request.command) {
    case Command::help:
        std::fputs(usage_text(request.help_on).c_str(), stdout);
        return done;
    case Command::version:
        std::puts("zelcomputers " ZELCOMPUTERS_VERSION);
        if (!zel::file::copies_acls())
            std::puts("built without libacl and libattr: it refuses to edit a list with an ACL "
                      "or extended attributes");
        return done;
    case Command::list: return run_list(request);
    case Command::find: return run_find(request);
    case Command::image: return run_image(request);
    case Command::add: return run_add(request);
    case Command::remove: return run_remove(request);
    case Command::check: return run_check(request, note);
    }
    return trouble;
}

// Whatever was printed must have reached standard output.
int flushed(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        note(joined("cannot write to standard output: ", reason(errno)));
        return trouble;
    }
    return status;
}

} // namespace
} // namespace zelcomputers

int main(int argc, char **argv)
{
    using namespace zelcomputers;
    prepare_process();
    set_binary(stdout);
    set_binary(stderr);
    int status;
    try {
        status = run(parse_command_line(argc, argv));
    } catch (const Failure &failure) {
        note(failure.message);
        if (failure.usage)
            std::fputs("Try 'zelcomputers --help'.\n", stderr);
        status = failure.status;
    } catch (const std::system_error &error) {
        note(error.what());
        status = trouble;
    } catch (const std::bad_alloc &) {
        note("out of memory");
        status = trouble;
    }
    return flushed(status);
}
