// zelcomputers: list, find, add, remove and image the computers of a list
// file. The commands live here; the command line, the output formats, the
// file's own bytes and the atomic rewrite each have a file of their own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "ZelComputerItem.hpp"
#include "command_line.hpp"
#include "failure.hpp"
#include "file_edit.hpp"
#include "formats.hpp"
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

std::string in_quotes(std::string_view text)
{
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
    // about "'" + std::string.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    quoted += text;
    quoted += '\'';
    return quoted;
}

std::string plural(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string at_line(const Input &input, const LineNote &line)
{
    return input.label + ":" + std::to_string(line.line) + ": " + line.what;
}

// list and find keep what they printed; the line the list lost is named,
// and input past what a list can keep whole.
int lost_status(const Input &input, const Survey &survey)
{
    if (survey.first_lost)
        note(at_line(input, *survey.first_lost) + ": not kept");
    if (input.cut)
        note(input.label + ": larger than " + std::to_string(max_input_bytes) +
             " bytes, more than a list can keep whole: read no further");
    return survey.first_lost || input.cut ? cannot_keep : found_all;
}

int run_list(const Request &request)
{
    const Input input = read_input(request.file);
    const zel::ComputerList list = zel::ComputerList::read(input.stream.get());
    print_computers(stdout, request.format, {list.begin(), list.end()});
    if (request.format == Format::text)
        note(plural(list.size(), "computer", "computers"));
    return lost_status(input, survey(input.bytes));
}

int run_find(const Request &request)
{
    const Input input = read_input(request.file);
    const zel::ComputerList list = zel::ComputerList::read(input.stream.get());
    std::vector<zel::Computer> found;
    int status = found_all;
    for (const std::string &wanted : request.operands) {
        if (const auto at = list.find(wanted)) {
            found.push_back(list[*at]);
        } else {
            note(in_quotes(wanted) + ": no such computer");
            status = not_found;
        }
    }
    print_computers(stdout, request.format, found);
    return worse(status, lost_status(input, survey(input.bytes)));
}

int run_image(const Request &request)
{
    const Input input = read_input(request.file);
    // Any input, a pipe too: its bytes are known, and so the most its image
    // can need.
    const zel::FlatImage image = zel::flat_image(input.stream.get(), input.bytes.size());
    const ZelComputerList &list = image.list();
    std::printf("flat image: %s, %s\n", plural(image.size(), "byte", "bytes").c_str(),
                plural(static_cast<std::size_t>(list.count), "computer", "computers").c_str());
    std::vector<zel::Computer> computers;
    for (int32_t i = 0; i < list.count; ++i)
        computers.push_back({list.items[i]->name, list.items[i]->ip});
    print_computers(stdout, Format::text, computers);
    return lost_status(input, survey(input.bytes));
}

// add and remove: the file must come back byte for byte from the list, or
// --normalize must accept what would change. It stays locked from its
// read to its replacement.
struct Edit {
    ListEdit file;
    zel::ComputerList list;
    Survey survey;

    Edit(const Request &request, bool create)
        : file(request.file, request.wait_seconds, create),
          list(zel::ComputerList::read(file.input().stream.get()))
    {
        const Input &input = file.input();
        file.input().stream.reset();
        survey = zelcomputers::survey(input.bytes);
        if (const auto odd = rewrite_difference(input.bytes, list, survey)) {
            if (!request.normalize)
                throw Failure{cannot_keep, at_line(input, *odd) +
                                               ": a rewrite would not keep it as it is; "
                                               "nothing written (--normalize accepts the rewrite)"};
        }
    }
};

void finish_edit(const Request &request, Edit &edit)
{
    const std::string bytes = rewrite(edit.list);
    if (bytes == edit.file.input().bytes)
        return;
    edit.file.replace(bytes);
    if (edit.file.created())
        note("created " + in_quotes(request.file));
    if (request.normalize && (edit.survey.lines_changed > 0 || edit.survey.lines_gone > 0))
        note("normalized: " + plural(edit.survey.lines_changed, "line", "lines") + " changed, " +
             plural(edit.survey.lines_gone, "line", "lines") + " gone");
}

// What a line of the file can hold and give back.
void check_field(const char *what, const std::string &text)
{
    if (text.empty())
        throw usage_error(std::string("add: the ") + what + " is empty");
    if (text.find_first_of("\t\r\n") != std::string::npos)
        throw usage_error(std::string("add: the ") + what + " holds a TAB, CR or LF");
}

int run_add(const Request &request)
{
    const std::string &ip = request.operands[0];
    const std::string &name = request.operands[1];
    check_field("IP address", ip);
    check_field("name", name);
    if (ip.size() + 1 + name.size() > max_line_bytes)
        throw usage_error("add: the line would be longer than " + std::to_string(max_line_bytes) +
                          " bytes");
    Edit edit(request, true);
    const auto at = edit.list.find_ip(ip);
    if (!at && edit.list.size() == max_computers)
        throw Failure{cannot_keep, "the list holds " + std::to_string(max_computers) +
                                       " computers, as many as it can; nothing written"};
    const std::string old_name = at ? std::string(edit.list[*at].name) : std::string();
    edit.list.add(name.c_str(), ip.c_str());
    finish_edit(request, edit);
    if (!at)
        note("added " + ip + " " + in_quotes(name));
    else if (old_name != name)
        note("renamed " + ip + " from " + in_quotes(old_name) + " to " + in_quotes(name));
    else
        note(ip + " is already " + in_quotes(name));
    return found_all;
}

int run_remove(const Request &request)
{
    Edit edit(request, false);
    int status = found_all;
    std::vector<std::string> removed;
    for (const std::string &wanted : request.operands) {
        const auto at = edit.list.find(wanted);
        if (!at) {
            note(in_quotes(wanted) + ": no such computer");
            status = not_found;
            continue;
        }
        const zel::Computer computer = edit.list[*at];
        removed.push_back("removed " + std::string(computer.ip) + " " + in_quotes(computer.name));
        edit.list.remove(wanted.c_str());
    }
    finish_edit(request, edit);
    for (const std::string &line : removed)
        note(line);
    return status;
}

int run(const Request &request)
{
    switch (request.command) {
    case Command::help:
        std::fputs(usage_text(request.help_on).c_str(), stdout);
        return found_all;
    case Command::version:
        std::puts("zelcomputers " ZELCOMPUTERS_VERSION);
        return found_all;
    case Command::list: return run_list(request);
    case Command::find: return run_find(request);
    case Command::image: return run_image(request);
    case Command::add: return run_add(request);
    case Command::remove: return run_remove(request);
    }
    return trouble;
}

// Whatever was printed must have reached standard output.
int flushed(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        note("cannot write to standard output: " + reason(errno));
        return trouble;
    }
    return status;
}

} // namespace
} // namespace zelcomputers

int main(int argc, char **argv)
{
    using namespace zelcomputers;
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
