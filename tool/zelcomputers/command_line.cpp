/*
 * Turns argv into a Request, and builds the help texts, both from one table of commands. Arguments
 * are first split into options and words without regard to the command, because options may stand
 * before it. The first word then picks a table row, and that row decides which options apply,
 * whether standard input is allowed and how many operands may follow FILE. Whatever does not fit
 * is thrown as a usage Failure, so a Request that is returned has passed these checks.
 */
#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "failure.hpp"

namespace zelcomputers {
namespace {

// One row holds both the rules the parser enforces and the text that help prints, so a change to
// one usually needs a change to the other.
struct CommandInfo {
    Command command;
    std::string_view name;
    std::string_view synopsis;
    std::string_view description;
    bool takes_format;
    bool edits; // takes --normalize and --wait
    bool stdin_allowed;
    std::size_t min_operands; // after FILE
    std::size_t max_operands;
};

// The largest size_t: no operand count exceeds it, so the upper check in check_operand_count
// cannot fire.
constexpr std::size_t many = static_cast<std::size_t>(-1);

// The row order is the order in the general usage. Names must stay within 7 characters, because
// usage_text pads them with 7 minus their length, an unsigned subtraction that would wrap. Help
// and version have no row, as they are handled without one.
constexpr std::array<CommandInfo, 6> commands{{
    {Command::list, "list", "[--format=text|tsv|json] FILE",
     "Prints every computer of FILE.", true, false, true, 0, 0},
    {Command::find, "find", "[--format=text|tsv|json] FILE COMPUTER...",
     "Prints each COMPUTER, found by IP address, or by name in any letter case.",
     true, false, true, 1, many},
    {Command::add, "add", "[--normalize] [--wait=SECONDS] FILE IP NAME",
     "Adds a computer, or renames the one with that IP address, and rewrites FILE\n"
     "(a new file when there is none).",
     false, true, false, 2, 2},
    {Command::remove, "remove", "[--normalize] [--wait=SECONDS] FILE COMPUTER...",
     "Removes each COMPUTER and rewrites FILE.", false, true, false, 1, many},
    {Command::image, "image", "FILE",
     "Builds the flat image of FILE and reports its bytes and its computers.",
     false, false, true, 0, 0},
    {Command::check, "check", "[--format=text|json] [--ignore=KIND,...] FILE...",
     "Tells, line by line, what the library skips, cuts, splits, shadows or drops in\n"
     "each FILE, and what it keeps that may not mean what it seems to.",
     true, false, true, 0, many},
}};

// The reference points into the constant table, so it stays valid for as long as the program runs.
const CommandInfo &command_named(std::string_view name)
{
    for (const auto &info : commands)
        if (info.name == name)
            return info;
    throw usage_error(joined("unknown command ", in_quotes(name)));
}

const CommandInfo &info_of(Command command)
{
    for (const auto &info : commands)
        if (info.command == command)
            return info;
    // Reached only for a command without a row, help or version. The parser fills help_on from
    // table rows, so its requests do not come here.
    return commands[0];
}

// What an option does is checked once the command is known, wherever the
// option stood.
struct Seen {
    // Optional keeps "not given" apart from any value given, which check_options_apply relies on.
    // When repeated, --format and --wait keep the last value, while --ignore gathers them all.
    std::optional<std::string> format;
    bool normalize = false;
    std::optional<std::string> wait;
    std::vector<std::string> ignore;
    bool help = false;
    bool version = false;
};

Format parse_format(const std::string &value)
{
    // Accepts tsv whatever the command; request_with_options refuses it for check afterwards.
    if (value == "text")
        return Format::text;
    if (value == "tsv")
        return Format::tsv;
    if (value == "json")
        return Format::json;
    throw usage_error(joined("unknown format ", in_quotes(value), " (text, tsv or json)"));
}

// How long an edit waits for another: 0 up to a day, fractions allowed.
double parse_seconds(const std::string &value)
{
    // Receives how many characters stod used, so that trailing text is noticed: "5s" uses 1 of 2
    // and is refused.
    std::size_t used = 0;
    double seconds = -1;
    try {
        seconds = std::stod(value, &used);
    } catch (const std::logic_error &) {
        // Both exceptions of stod, no number and out of range, are logic errors. The seconds then
        // stay at -1, which the range test below refuses.
        used = 0;
    }
    // The range is written as a negated "inside" test so that NaN, for which every comparison is
    // false, is refused too.
    if (value.empty() || used != value.size() || !(seconds >= 0 && seconds <= 86400))
        throw usage_error(
            joined("option '--wait' takes seconds from 0 to 86400, not ", in_quotes(value)));
    return seconds;
}

// The value of an option that takes one, given as --OPTION=VALUE or as
// --OPTION VALUE (then i moves on to it); none when argv[i] is another.
std::optional<std::string> value_of(std::string_view option, const char *values, int argc,
                                    char **argv, int &i)
{
    const std::string_view arg = argv[i];
    if (arg == option) {
        // The next argument is taken as the value whatever it looks like, even with a leading
        // dash; only the end of argv counts as a missing value.
        if (i + 1 >= argc)
            throw usage_error(joined("option ", in_quotes(option), " needs a value (", values, ")"));
        // The index is the one of the loop in split_arguments, passed down by reference, so moving
        // it here keeps the value from being read again as a word.
        return argv[++i];
    }
    // Requiring '=' right after the name keeps a longer option that merely starts alike from
    // matching. "--format=json" has its '=' at index 8 and yields "json"; "--format=" yields an
    // empty value, not none.
    if (arg.size() > option.size() && arg.substr(0, option.size()) == option &&
        arg[option.size()] == '=')
        return std::string(arg.substr(option.size() + 1));
    return std::nullopt;
}

// The options seen, and the other words in their order.
struct Arguments {
    Seen seen;
    std::vector<std::string> words;
};

// "-" (standard input) and "" are operands, not options.
bool is_option(std::string_view arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// Notes the option argv[i] in seen; i moves past a value given apart.
void note_option(int argc, char **argv, int &i, Seen &seen)
{
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h")
        seen.help = true;
    else if (arg == "--version")
        seen.version = true;
    else if (arg == "--normalize")
        seen.normalize = true;
    else if (auto format = value_of("--format", "text, tsv or json", argc, argv, i))
        seen.format = std::move(format);
    else if (auto wait = value_of("--wait", "seconds", argc, argv, i))
        seen.wait = std::move(wait);
    else if (auto ignore = value_of("--ignore", "KIND,...", argc, argv, i))
        seen.ignore.push_back(std::move(*ignore));
    else
        throw usage_error(joined("unknown option ", in_quotes(arg)));
}

Arguments split_arguments(int argc, char **argv)
{
    Arguments arguments;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || !is_option(arg))
            arguments.words.emplace_back(arg);
        else if (arg == "--")
            options_ended = true;
        else
            note_option(argc, argv, i, arguments.seen);
    }
    return arguments;
}

// No command: --help or --version alone.
Request request_without_command(const Seen &seen)
{
    // A default Request is already the general help, so it is returned as it stands. Help is
    // tested first and wins when --version is given too.
    Request request;
    if (seen.help)
        return request;
    if (seen.version) {
        request.command = Command::version;
        return request;
    }
    throw usage_error("missing command (list, find, add, remove, image or check)");
}

// help, or help COMMAND.
Request help_request(const std::vector<std::string> &words)
{
    // words[0] is "help" itself and words[1] the command asked about, so a third word is one too
    // many.
    if (words.size() > 2)
        throw usage_error(joined("help: unexpected operand ", in_quotes(words[2])));
    Request request;
    if (words.size() == 2)
        request.help_on = command_named(words[1]).command;
    return request;
}

// Tests whether an option was given, not its value: "list --wait=10" is refused although 10 is the
// default. Must run before request_with_options, which copies the options without asking whether
// they apply.
void check_options_apply(const CommandInfo &info, const Seen &seen)
{
    const std::string_view name = info.name;
    if (seen.version)
        throw usage_error(joined(name, ": option '--version' stands alone"));
    if (seen.format && !info.takes_format)
        throw usage_error(joined(name, ": option '--format' does not apply here"));
    if (seen.normalize && !info.edits)
        throw usage_error(joined(name, ": option '--normalize' does not apply here"));
    if (seen.wait && !info.edits)
        throw usage_error(joined(name, ": option '--wait' does not apply here"));
    if (!seen.ignore.empty() && info.command != Command::check)
        throw usage_error(joined(name, ": option '--ignore' does not apply here"));
}

// check's --ignore=KIND,...: each KIND by its name.
std::set<zel::survey::Kind> parse_kinds(const std::vector<std::string> &values)
{
    std::set<zel::survey::Kind> kinds;
    for (const std::string &value : values) {
        // The bound is <= so that an empty value, or the empty end after a last comma, is still
        // looked up as a name. For "a,b" the names start at 0 and 2, then the position becomes 4,
        // past the size of 3, and the loop ends.
        for (std::size_t at = 0; at <= value.size();) {
            const std::size_t comma = std::min(value.find(',', at), value.size());
            const std::string_view name = std::string_view(value).substr(at, comma - at);
            const auto kind = zel::survey::kind_named(name);
            if (!kind)
                throw usage_error(joined("check: unknown KIND ", in_quotes(name),
                                         " (see 'zelcomputers help check')"));
            kinds.insert(*kind);
            at = comma + 1;
        }
    }
    return kinds;
}

Request request_with_options(const CommandInfo &info, const Seen &seen)
{
    // Options not given keep the defaults of Request: text format and a wait of 10 seconds.
    Request request;
    request.command = info.command;
    if (seen.format)
        request.format = parse_format(*seen.format);
    // Needs the check command's own test because takes_format in the table says only that some
    // format is accepted, not which.
    if (request.format == Format::tsv && info.command == Command::check)
        throw usage_error("check: unknown format 'tsv' (text or json)");
    // Empty for other commands, since check_options_apply has already refused --ignore there.
    request.ignore = parse_kinds(seen.ignore);
    request.normalize = seen.normalize;
    if (seen.wait)
        request.wait_seconds = parse_seconds(*seen.wait);
    return request;
}

// Counts only what follows FILE. With add, whose limit is 2, a third operand is at index 2, so
// max_operands is also the index of the first one too many.
void check_operand_count(const CommandInfo &info, const std::vector<std::string> &operands)
{
    if (operands.size() < info.min_operands) {
        // Names the first operand that is absent: for add, IP when there are none and NAME when
        // there is one. The other commands with a minimum take COMPUTER.
        const char *missing = info.command == Command::add ? (operands.empty() ? "IP" : "NAME")
                                                           : "COMPUTER";
        throw usage_error(joined(info.name, ": missing ", missing));
    }
    if (operands.size() > info.max_operands)
        throw usage_error(joined(info.name, ": unexpected operand ",
                                 in_quotes(operands[info.max_operands])));
}

// words[0] is the command; FILE and the operands after it follow.
void take_file_and_operands(const CommandInfo &info, const std::vector<std::string> &words,
                            Request &request)
{
    if (words.size() < 2)
        throw usage_error(joined(info.name, ": missing FILE"));
    request.file = words[1];
    if (request.file == "-" && !info.stdin_allowed)
        throw usage_error(joined(info.name, ": FILE must be a file, not standard input"));
    // The size test above guarantees two words, so begin() + 2 is at most the end and the operands
    // may be empty.
    request.operands.assign(words.begin() + 2, words.end());
    check_operand_count(info, request.operands);
}

// check's options, its kinds, and its exit status.
std::string check_help()
{
    std::string text =
        "\n  --format=text  FILE:LINE: error|warning: MESSAGE [KIND], in line order (default)\n"
        "  --format=json  an array of {\"file\", \"line\", \"severity\", \"kind\", \"message\",\n"
        "                 \"related_line\"}\n"
        "  --ignore=KIND,...  leaves these kinds out (the option may be repeated)\n"
        "\nA summary, N errors, M warnings in FILE, goes to standard error.\n"
        "\nKINDs (see zelcomputers(1)):\n";
    for (const zel::survey::KindInfo &kind : zel::survey::kinds) {
        text += "  ";
        text += kind.name;
        // Pads to a column of 15, and the severity below to one of 9. The subtraction is unsigned,
        // so a kind's name may have at most 15 characters and a severity's at most 9; a longer one
        // would wrap to a huge count.
        text.append(15 - kind.name.size(), ' ');
        text += zel::survey::severity_name(kind.severity);
        text.append(9 - zel::survey::severity_name(kind.severity).size(), ' ');
        text += kind.summary;
        text += '\n';
    }
    text += "\nExit status: 0 nothing found; 1 warnings only; 3 an error; 2 usage or I/O.\n";
    return text;
}

} // namespace

// The order settles which complaint comes first: malformed or unknown options, then the command,
// then options that do not apply, then their values, and last FILE and the operands.
Request parse_command_line(int argc, char **argv)
{
    const Arguments arguments = split_arguments(argc, argv);
    const std::vector<std::string> &words = arguments.words;
    if (words.empty())
        return request_without_command(arguments.seen);
    if (words[0] == "help")
        return help_request(words);
    const CommandInfo &info = command_named(words[0]);
    // Comes before the option and operand checks, so "add --help" works without a FILE and shows
    // that command's usage.
    if (arguments.seen.help) {
        Request request;
        request.help_on = info.command;
        return request;
    }
    check_options_apply(info, arguments.seen);
    Request request = request_with_options(info, arguments.seen);
    take_file_and_operands(info, words, request);
    return request;
}

std::string usage_text(std::optional<Command> command)
{
    std::string text;
    if (command) {
        const CommandInfo &info = info_of(*command);
        text += "usage: zelcomputers ";
        text += info.name;
        text += ' ';
        text += info.synopsis;
        text += "\n\n";
        text += info.description;
        text += "\n";
        // check has its own text because its formats, JSON fields and exit statuses differ from
        // those of the commands that print computers.
        if (info.command == Command::check)
            text += check_help();
        else if (info.takes_format)
            text += "\n  --format=text  aligned columns, control bytes shown as \\xNN (default)\n"
                    "  --format=tsv   IP address, TAB, name: the list file's own format\n"
                    "  --format=json  an array of {\"ip\": ..., \"name\": ...}\n";
        if (info.stdin_allowed)
            text += "\nFILE may be - for standard input.\n";
        if (info.edits)
            text += "\nFILE must rewrite to itself byte for byte before the edit;\n"
                    "  --normalize       accept a rewrite that changes or drops lines\n"
                    "  --wait=SECONDS    wait this long for another edit of FILE to end\n"
                    "                    (default 10, at most 86400)\n";
        return text;
    }
    text += "usage:\n";
    for (const auto &info : commands) {
        text += "  zelcomputers ";
        text += info.name;
        // Aligns the synopses: "list" gets 3 spaces and "remove" gets 1.
        text.append(7 - info.name.size(), ' ');
        text += info.synopsis;
        text += "\n";
    }
    text += "  zelcomputers help [COMMAND] | --help | -h | --version\n"
            "\n"
            "A list FILE has one computer per line: its IP address, a TAB, its name.\n"
            "A COMPUTER is an IP address, or a name in any letter case.\n"
            "Options may stand anywhere; -- ends them. FILE may be - (standard\n"
            "input) for list, find, image and check.\n"
            "\n"
            "Exit status: 0 done; 1 a COMPUTER was not found; 2 usage or I/O error;\n"
            "3 FILE holds what the list cannot keep, or would not rewrite as it is.\n"
            "check: 0 nothing found, 1 warnings only, 3 an error, 2 usage or I/O.\n"
            "See zelcomputers(1).\n";
    return text;
}

} // namespace zelcomputers
