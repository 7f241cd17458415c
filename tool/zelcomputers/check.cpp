/*
 * Runs the list survey over one or more files and turns its findings into text or JSON on standard
 * output and an exit status. For each file, check_file reads the input into memory, lets the
 * survey hand its findings to a Printer, then reads the same input as a ComputerList to confirm
 * the count. The first_object flag lives in run_check and is shared by the Printers, so the JSON
 * of several files forms one array. A Failure in one file becomes a note and a status, and the
 * loop goes on.
 */
#include "check.hpp"

#include <cstdio>
#include <utility>

#include "ZelComputerItem.hpp"
#include "failure.hpp"
#include "formats.hpp"
#include "input.hpp"
#include "list_survey.hpp"

namespace zelcomputers {
namespace {

namespace survey = zel::survey;

// Writes each finding not ignored as it comes, in line order, and counts
// them. JSON objects of every file go into one array, begun and ended by
// the caller.
class Printer final : public survey::Observer {
public:
    Printer(const Request &request, const std::string &label, bool &first_object)
        : request_(request), label_(label), first_object_(first_object)
    {
    }

    void finding(const survey::Finding &finding) override
    {
        // Ignored kinds leave before the count, so they change neither the summary nor the exit
        // status.
        if (request_.ignore.contains(finding.kind))
            return;
        ++(finding.severity == survey::Severity::error ? errors : warnings);
        std::string out;
        if (request_.format == Format::json) {
            // The separator goes in front of an object, since a later finding cannot be foreseen:
            // the first opens the array, the next ones start with a comma, and run_check closes
            // it.
            out = first_object_ ? "[\n  {" : ",\n  {";
            first_object_ = false;
            out += joined("\"file\": ", json_string(label_), ", \"line\": ",
                          std::to_string(finding.line), ", \"severity\": \"",
                          survey::severity_name(finding.severity), "\", \"kind\": \"",
                          survey::info_of(finding.kind).name, "\", \"message\": ",
                          json_string(finding.message), ", \"related_line\": ",
                          finding.related_line == 0 ? std::string("null")
                                                    : std::to_string(finding.related_line),
                          "}");
        } else {
            out = terminal_text(survey::compiler_style(label_, finding));
            out += '\n';
        }
        // Write errors show on the stream and are reported before exit.
        std::fwrite(out.data(), 1, out.size(), stdout);
    }

    std::size_t errors = 0;
    std::size_t warnings = 0;

private:
    const Request &request_;
    const std::string &label_;
    bool &first_object_;
};

int check_file(const Request &request, const std::string &file, bool &first_object, Note note)
{
    const Input input = read_input(file);
    Printer printer(request, input.label, first_object);
    const survey::Summary summary = survey::survey(input.bytes, printer);
    // The survey's computers are the library's: read, and counted, the
    // same.
    const zel::ComputerList list = zel::ComputerList::read(input.stream.get());
    // This throws after the findings are already printed; run_check still closes the JSON array.
    if (list.size() != summary.computers)
        throw Failure{trouble, joined(input.label, ": the list read is not what the file holds "
                                                   "(did it change meanwhile?)")};
    // Errors outrank warnings: 2 errors and 5 warnings give 3, the 5 warnings alone give 1.
    int status = printer.errors > 0 ? cannot_keep : printer.warnings > 0 ? not_found : done;
    if (input.cut) {
        note(too_large(input.label, ": read no further"));
        // The unread rest was not surveyed, so the status is 3 even when the part read had no
        // findings.
        status = cannot_keep;
    }
    note(joined(plural(printer.errors, "error", "errors"), ", ",
                plural(printer.warnings, "warning", "warnings"), " in ", input.label));
    return status;
}

} // namespace

int run_check(const Request &request, Note note)
{
    bool first_object = true;
    int status = done;
    std::vector<std::string> files{request.file};
    files.insert(files.end(), request.operands.begin(), request.operands.end());
    for (const std::string &file : files) {
        try {
            status = worse(status, check_file(request, file, first_object, note));
        } catch (const Failure &failure) {
            note(failure.message);
            status = worse(status, failure.status);
        }
    }
    // If the flag is still true, no object was printed for any file and the array was not opened,
    // so an empty one is written whole.
    if (request.format == Format::json)
        std::fputs(first_object ? "[]\n" : "\n]\n", stdout);
    return status;
}

} // namespace zelcomputers
