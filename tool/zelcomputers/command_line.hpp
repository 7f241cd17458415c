// The command line: zelcomputers COMMAND [OPTION...] OPERAND...
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "list_survey.hpp"

namespace zelcomputers {

enum class Command { list, find, add, remove, image, check, help, version };
enum class Format { text, tsv, json };

struct Request {
    Command command = Command::help;
    std::optional<Command> help_on;   // help COMMAND, COMMAND --help
    Format format = Format::text;
    bool normalize = false;
    double wait_seconds = 10;         // for another edit of the file
    std::string file;                 // "-" is standard input
    std::vector<std::string> operands; // after FILE: COMPUTER..., IP NAME, or FILE...
    std::set<zel::survey::Kind> ignore; // check's --ignore
};

// Throws Failure (status 2, usage) naming what is wrong.
Request parse_command_line(int argc, char **argv);

// The usage of one command, or of all when none is given.
std::string usage_text(std::optional<Command> command);

} // namespace zelcomputers
