// Runs one case of the tool's table (cases.txt): sets up a scratch folder,
// spawns the tool with the case's arguments and standard input, and checks
// its exit status, standard output, standard error and the list file's
// bytes afterwards. Exit 0 pass, 1 fail, 77 skipped.
//
//   run_case TOOL CASES SAMPLE WORK NAME
#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#endif
#include <chrono>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int skipped = 77;

std::string generated_lines(int count);

// A value "WORD REST": its first word and what follows the space after it
// (nothing without one).
std::pair<std::string, std::string> split_first_word(const std::string &value)
{
    const std::size_t space = value.find(' ');
    if (space == std::string::npos)
        return {value, ""};
    return {value.substr(0, space), value.substr(space + 1)};
}

struct Case {
    std::vector<std::pair<std::string, std::string>> keys; // in file order

    bool has(const std::string &key) const
    {
        return std::any_of(keys.begin(), keys.end(), [&](const auto &k) { return k.first == key; });
    }
    // Every line of a key, joined: long values take several lines.
    std::string joined(const std::string &key) const
    {
        std::string value;
        for (const auto &[k, v] : keys)
            if (k == key)
                value += v;
        return value;
    }
    std::vector<std::string> all(const std::string &key) const
    {
        std::vector<std::string> values;
        for (const auto &[k, v] : keys)
            if (k == key)
                values.push_back(v);
        return values;
    }
    // The bytes of PREFIX, PREFIX-lines (generated lines) and PREFIX-repeat
    // (COUNT TEXT: TEXT COUNT times), in the order the case gives them.
    std::string bytes(const std::string &prefix) const
    {
        std::string out;
        for (const auto &[k, v] : keys) {
            if (k == prefix) {
                out += v;
            } else if (k == prefix + "-lines") {
                out += generated_lines(std::stoi(v));
            } else if (k == prefix + "-repeat") {
                const auto [count, text] = split_first_word(v);
                for (int n = std::stoi(count); n > 0; --n)
                    out += text;
            }
        }
        return out;
    }
    bool has_bytes(const std::string &prefix) const
    {
        return has(prefix) || has(prefix + "-lines") || has(prefix + "-repeat");
    }
};

// \t \n \r \0 \s (space) \\ \xNN; anything else stands for itself.
std::string unescape(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case 's': out += ' '; break;
        case 'x':
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        default: out += c;
        }
    }
    return out;
}

bool load_case(const std::string &file, const std::string &name, Case &found)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            if (inside)
                return true;
            inside = line.substr(3) == name;
            continue;
        }
        if (!inside || line.empty() || line[0] == '#')
            continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        const std::string key = line.substr(0, colon);
        // Patterns keep their backslashes; arguments are split first.
        const bool raw = key == "stderr" || key == "stdout-match" || key == "args";
        found.keys.emplace_back(key, raw ? value : unescape(value));
    }
    return inside;
}

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void write_file(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string generated_lines(int count)
{
    std::string text;
    char line[64];
    for (int k = 1; k <= count; ++k) {
        std::snprintf(line, sizeof line, "10.%d.%d.%d\thost-%d\n", k / 62500, k / 250 % 250,
                      k % 250, k);
        text += line;
    }
    return text;
}

struct Spawn {
    std::vector<std::string> args;
    fs::path in, out, err;
    bool stdout_full = false;
    bool stdout_closed = false;
    bool std_closed = false;   // descriptors 0, 1 and 2 all closed (POSIX)
    bool as_nobody = false;
    long file_size_limit = -1;
    std::vector<std::string> environment; // NAME=VALUE, added
    int umask = -1;
    std::string endless_stdin; // these bytes again and again through a pipe
    fs::path cwd;              // where it runs, when not here (POSIX)
    bool ignore_hup = false;   // SIGHUP ignored, as nohup leaves it (POSIX)
};

// The endless standard input's bytes, written 64 KiB or more at a time.
std::string endless_block(const std::string &unit)
{
    std::string block;
    while (block.size() < 65536)
        block += unit;
    return block;
}

// The exit status of a child that could not start as the user asked for.
constexpr int cannot_start_as_nobody = 125;

#ifdef _WIN32

// The quoting CommandLineToArgvW and the C runtime undo.
std::wstring quote(const std::wstring &arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\')
            ++i, ++slashes;
        if (i == arg.size()) {
            out.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            out.append(slashes * 2 + 1, L'\\');
        else
            out.append(slashes, L'\\');
        out += arg[i];
    }
    return out + L"\"";
}

struct Child {
    HANDLE process = nullptr;
    std::thread feeder; // writing the endless standard input
};

Child start(const Spawn &spawn)
{
    std::wstring command;
    for (const std::string &arg : spawn.args)
        command += (command.empty() ? L"" : L" ") + quote(fs::path(arg).wstring());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto open = [&](const fs::path &path, bool write) {
        return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    Child child;
    if (spawn.endless_stdin.empty()) {
        startup.hStdInput = open(spawn.in, false);
    } else {
        // The same bytes again and again, until the reader is gone.
        HANDLE write_end = nullptr;
        CreatePipe(&startup.hStdInput, &write_end, &inherit, 0);
        SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
        child.feeder = std::thread([write_end, block = endless_block(spawn.endless_stdin)] {
            DWORD wrote = 0;
            while (WriteFile(write_end, block.data(), static_cast<DWORD>(block.size()), &wrote, nullptr)) {
            }
            CloseHandle(write_end);
        });
    }
    startup.hStdOutput = open(spawn.out, true);
    startup.hStdError = open(spawn.err, true);
    PROCESS_INFORMATION process{};
    const fs::path program(spawn.args[0]);
    // Under load Wine now and then fails to start a program at all (as
    // wine-run.sh says): a start that failed is tried again, twice at most.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(1000);
        started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process);
    }
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (started) {
        CloseHandle(process.hThread);
        child.process = process.hProcess;
    }
    return child;
}

int finish(Child &child, const Spawn &)
{
    if (child.process == nullptr) {
        if (child.feeder.joinable())
            child.feeder.join();
        return -1;
    }
    WaitForSingleObject(child.process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.process, &status);
    CloseHandle(child.process);
    if (child.feeder.joinable())
        child.feeder.join();
    return static_cast<int>(status);
}


bool running_as_root()
{
    return false;
}

// A file's ACL in the system's text form.
std::wstring acl_text(const fs::path &path)
{
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<unsigned char> descriptor(size);
    LPWSTR text = nullptr;
    if (size == 0 ||
        !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"(none)";
    std::wstring result(text);
    LocalFree(text);
    return result;
}

#else

struct Child {
    pid_t pid = -1;
    int err_pipe = -1;
    pid_t feeder = -1; // writing the endless standard input
};

Child start(const Spawn &spawn)
{
    Child started;
    std::vector<char *> argv;
    for (const std::string &arg : spawn.args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // Under a file size limit, standard error goes through a pipe, which
    // the limit does not cut short.
    const bool limited = spawn.file_size_limit >= 0;
    int err_pipe[2] = {-1, -1};
    if (limited && pipe(err_pipe) != 0)
        return started;
    int in_pipe[2] = {-1, -1};
    if (!spawn.endless_stdin.empty()) {
        if (pipe(in_pipe) != 0)
            return started;
        started.feeder = fork();
        if (started.feeder == 0) {
            close(in_pipe[0]);
            signal(SIGPIPE, SIG_DFL);
            const std::string block = endless_block(spawn.endless_stdin);
            while (write(in_pipe[1], block.data(), block.size()) > 0) {
            }
            _exit(0);
        }
        close(in_pipe[1]);
    }
    const pid_t child = fork();
    if (child < 0)
        return started;
    if (child == 0) {
        const int in = in_pipe[0] >= 0 ? in_pipe[0] : open(spawn.in.c_str(), O_RDONLY);
        const int out = spawn.stdout_full ? open("/dev/full", O_WRONLY)
                                          : open(spawn.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = limited ? err_pipe[1]
                                : open(spawn.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (spawn.stdout_closed)
            close(1);
        if (spawn.std_closed)
            for (int fd = 0; fd <= 2; ++fd)
                close(fd);
        for (const std::string &setting : spawn.environment)
            putenv(const_cast<char *>(setting.c_str()));
        if (spawn.umask >= 0)
            umask(static_cast<mode_t>(spawn.umask));
        if (!spawn.cwd.empty() && chdir(spawn.cwd.c_str()) != 0)
            _exit(126);
        if (spawn.ignore_hup)
            signal(SIGHUP, SIG_IGN);
        // Root writes into read-only folders: the case runs as nobody, if
        // nobody can run the tool from where it was built.
        if (spawn.as_nobody &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
             access(argv[0], X_OK) != 0))
            _exit(cannot_start_as_nobody);
        if (spawn.file_size_limit >= 0) {
            // For root too. SIGXFSZ as a shell leaves it: it ends a
            // program that does not ignore it.
            signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{static_cast<rlim_t>(spawn.file_size_limit),
                               static_cast<rlim_t>(spawn.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (in_pipe[0] >= 0)
        close(in_pipe[0]);
    if (limited)
        close(err_pipe[1]);
    started.pid = child;
    started.err_pipe = err_pipe[0];
    return started;
}

// The exit status, or 1000 + the signal that ended it.
int finish(Child &child, const Spawn &spawn)
{
    if (child.pid < 0)
        return -1;
    if (child.err_pipe >= 0) {
        std::string err;
        char block[4096];
        for (ssize_t got; (got = read(child.err_pipe, block, sizeof block)) > 0;)
            err.append(block, static_cast<std::size_t>(got));
        close(child.err_pipe);
        write_file(spawn.err, err);
    }
    int status = 0;
    const bool waited = waitpid(child.pid, &status, 0) == child.pid;
    if (child.feeder > 0) {
        kill(child.feeder, SIGKILL);
        waitpid(child.feeder, nullptr, 0);
    }
    if (!waited)
        return -1;
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}


// An ACL giving user nobody read and write, as the kernel stores it.
std::string acl_for_nobody()
{
    struct Entry {
        unsigned tag, perm, id;
    };
    const unsigned none = 0xFFFFFFFFu;
    const Entry entries[] = {{1, 6, none}, {2, 6, 65534}, {4, 4, none}, {0x10, 6, none}, {0x20, 4, none}};
    // Little-endian whatever the machine: version 2, then tag, permission
    // (16 bits each) and id (32 bits) per entry.
    std::string value;
    auto put = [&](unsigned number, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value += static_cast<char>((number >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const Entry &entry : entries)
        put(entry.tag, 2), put(entry.perm, 2), put(entry.id, 4);
    return value;
}

std::string attribute_of(const fs::path &path, const std::string &name)
{
    char value[4096];
    const ssize_t got = getxattr(path.c_str(), name.c_str(), value, sizeof value);
    return got < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(got));
}

bool running_as_root()
{
    return geteuid() == 0;
}

#endif

int start_and_finish(const Spawn &spawn)
{
    Child child = start(spawn);
    return finish(child, spawn);
}

std::string shown(const std::string &bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c == '\n')
            out += "\\n\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c >= 0x7F)
            std::snprintf(hex, sizeof hex, "\\x%02x", c), out += hex;
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The words of a case's setup line.
struct Setup {
    std::vector<std::string> words;

    explicit Setup(const Case &c)
    {
        std::istringstream in(c.joined("setup"));
        for (std::string word; in >> word;)
            words.push_back(word);
    }
    bool wants(const std::string &word) const
    {
        for (const std::string &w : words)
            if (w == word || w.rfind(word + "=", 0) == 0)
                return true;
        return false;
    }
    std::string setting(const std::string &word) const
    {
        for (const std::string &w : words)
            if (w.rfind(word + "=", 0) == 0)
                return w.substr(word.size() + 1);
        return std::string();
    }
};

// What a case runs with: the program and files named on run_case's
// command line, and the case itself.
struct Run {
    std::string tool, sample, name;
    fs::path work;
    Case c;
    Setup setup;
    bool wants(const std::string &word) const { return setup.wants(word); }
    std::string setting(const std::string &word) const { return setup.setting(word); }
    const char *shim = std::getenv("ZEL_TOOL_SHIM"); // the LD_PRELOAD library, where the build has one
    bool midway() const { return wants("signal") || wants("change-midway"); }
    bool needs_shim() const { return wants("fail") || midway() || wants("overtake") || c.has("swap"); }
};

// The case's folder as the run left it, and what was there before.
struct Scene {
    bool as_nobody = false;
    fs::path dir, file, operand, io;
    std::string before;
    bool has_file = false;
    std::map<std::string, std::string> attributes; // set here, kept by an edit (or "(none)")
#ifdef _WIN32
    std::wstring own_acl = L"D:P(A;;FA;;;WD)"; // of the file's own, not inherited: everyone may do anything
#else
    struct stat status_before {};
#endif
};

// Why the case cannot run here, or nothing.
std::string reason_to_skip(const Run &run)
{
#ifndef _WIN32
    if (run.wants("held-open"))
        return "Windows only (an open file does not stop a rename here)";
    if (run.wants("windows-only") || run.wants("windows-acl") || run.wants("move-folder-while-waiting"))
        return "Windows only";
#else
    for (const char *word : {"stdout-full", "stdout-closed", "std-closed", "fsize", "mode", "read-only-folder", "symlink",
                             "fifo", "device", "socket", "as-nobody", "fail", "overtake", "signal", "umask", "xattr", "acl",
                             "posix-only", "change-midway", "nobodys-file", "folder-default-acl", "in-dir",
                             "unchanged-inode", "ignore-hup"})
        if (run.wants(word))
            return "Linux only (" + run.c.joined("setup") + ")";
    if (run.c.has("prepare") || run.c.has("swap"))
        return "Linux only (prepare or swap)";
#endif
    const bool no_acls = std::getenv("ZEL_TOOL_NO_ACLS") != nullptr && std::string(std::getenv("ZEL_TOOL_NO_ACLS")) == "1";
    if (no_acls && !run.wants("without-libacl") &&
        (run.wants("xattr") || run.wants("acl") || run.wants("folder-default-acl")))
        return "the tool was built without libacl: it copies no ACLs or extended attributes";
    if (!no_acls && run.wants("without-libacl"))
        return "for a tool built without libacl";
    const bool needs_root = run.wants("as-nobody") || run.wants("device") || run.wants("nobodys-file") ||
                            run.wants("as-root");
    if (needs_root && !running_as_root())
        return "needs root (to run as user nobody, to make a device node, or to give a file away)";
    if (run.needs_shim() && (run.shim == nullptr || *run.shim == '\0'))
        return "no library here to make the tool's calls fail";
    return std::string();
}

// Every path under dir, links not followed.
std::vector<fs::path> everything_under(const fs::path &dir)
{
    std::vector<fs::path> found;
    std::error_code ignored;
    for (fs::recursive_directory_iterator it(dir, ignored), end; it != end; it.increment(ignored))
        found.push_back(it->path());
    return found;
}

#ifndef _WIN32
// Special files in the case's own folder, never the system's; attributes,
// owners and modes; and what the shell prepares.
std::string make_posix_scene(const Run &run, Scene &scene)
{
    const fs::path &file = scene.file, &dir = scene.dir;
    const Case &c = run.c;
    if (run.wants("fifo"))
        mkfifo(file.c_str(), 0644);
    if (run.wants("device") && mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return std::string("cannot make a device node here (") + std::strerror(errno) + ")";
    if (run.wants("socket")) {
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return "cannot make a socket at " + file.string();
        close(listener);
    }
    std::map<std::string, std::string> &attributes = scene.attributes;
    if (run.wants("xattr")) {
        const std::string both = run.setting("xattr");
        attributes[both.substr(0, both.find('='))] = both.substr(both.find('=') + 1);
    }
    if (run.wants("acl"))
        attributes["system.posix_acl_access"] = acl_for_nobody();
    for (const auto &[key, value] : attributes)
        if (setxattr(file.c_str(), key.c_str(), value.data(), value.size(), 0) != 0)
            return "this file system does not take " + key;
    // A default ACL of the folder, which a file made there takes: the new
    // file of an edit must have the list's (none) instead.
    if (run.wants("folder-default-acl")) {
        const std::string value = acl_for_nobody();
        if (setxattr(dir.c_str(), "system.posix_acl_default", value.data(), value.size(), 0) != 0)
            return "this file system does not take a default ACL";
        attributes["system.posix_acl_access"] = "(none)";
    }
    // The user who edits owns the file, unless the case says root does.
    if ((scene.as_nobody && scene.has_file && !run.wants("root-owned")) || run.wants("nobodys-file"))
        chown(file.c_str(), 65534, 65534);
    // The mode after the owner: a new owner clears the set-ID bits.
    if (run.wants("mode"))
        chmod(file.c_str(), static_cast<mode_t>(std::stoul(run.setting("mode"), nullptr, 8)));
    if (run.wants("folder-mode"))
        chmod(dir.c_str(), static_cast<mode_t>(std::stoul(run.setting("folder-mode"), nullptr, 8)));
    // The rest of the folder, made by the shell in it.
    for (const std::string &command : c.all("prepare"))
        if (std::system(("cd '" + dir.string() + "' && " + command).c_str()) != 0)
            return "cannot prepare the folder: " + command;
    stat(file.c_str(), &scene.status_before);
    return std::string();
}
#endif

// Makes the case's folder and its files; a reason to skip, or nothing.
std::string make_scene(const Run &run, Scene &scene)
{
    scene.as_nobody = (run.wants("read-only-folder") || run.wants("as-nobody")) && running_as_root();
    // A folder nobody can reach, when the case runs as nobody.
    scene.dir = scene.as_nobody ? fs::temp_directory_path() / ("zel-tool-case-" + run.name)
                                : fs::absolute(run.work / run.name);
    {
        // A read-only list of an earlier run cannot be removed on Windows.
        std::error_code ignored;
        for (const char *left : {"list.txt", "link.txt"})
            fs::permissions(scene.dir / left, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(scene.dir);
    fs::create_directories(scene.dir);
    const fs::path &dir = scene.dir;
    // The longest name a folder allows, for a case that asks for it.
    scene.file = dir / (run.wants("long-name") ? std::string(255, 'l') : std::string("list.txt"));
    const fs::path &file = scene.file;
    const Case &c = run.c;
    if (run.wants("directory")) {
        fs::create_directory(file);
    } else if (c.has_bytes("file") || c.has("file-sample")) {
        scene.before = c.has("file-sample") ? read_file(run.sample) : c.bytes("file");
        write_file(file, scene.before);
        scene.has_file = true;
    }
    scene.operand = file;
    if (run.wants("symlink")) {
        scene.operand = dir / "link.txt";
        fs::create_symlink("list.txt", scene.operand);
    }
    if (run.wants("hardlink"))
        fs::create_hard_link(file, dir / "link.txt");
    if (run.wants("read-only"))
        fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
#ifdef _WIN32
    if (run.wants("windows-acl")) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const bool set = ConvertStringSecurityDescriptorToSecurityDescriptorW(scene.own_acl.c_str(), SDDL_REVISION_1,
                                                                              &descriptor, nullptr) &&
                         SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, descriptor);
        LocalFree(descriptor);
        if (!set || acl_text(file) != scene.own_acl)
            return "the system does not keep an ACL set on a file (it reads back " +
                   fs::path(acl_text(file)).string() + ")";
    }
#else
    if (const std::string why = make_posix_scene(run, scene); !why.empty())
        return why;
#endif
    return std::string();
}

// {file}, {dir}, {sample}, {n} (the number of a run in a race) and
// {COUNT*TEXT} (TEXT COUNT times) in a word.
std::string substituted(const Run &run, const Scene &scene, std::string word, int n)
{
    auto replace = [&](const std::string &from, const std::string &to) {
        for (std::size_t at; (at = word.find(from)) != std::string::npos;)
            word.replace(at, from.size(), to);
    };
    replace("{file}", scene.operand.string());
    replace("{dir}", scene.dir.string());
    replace("{sample}", run.sample);
    replace("{n}", std::to_string(n));
    static const std::regex repeat(R"(\{([0-9]+)\*([^}]*)\})");
    for (std::smatch found; std::regex_search(word, found, repeat);) {
        std::string text;
        for (int k = std::stoi(found[1]); k > 0; --k)
            text += found[2];
        word.replace(static_cast<std::size_t>(found.position(0)), static_cast<std::size_t>(found.length(0)), text);
    }
    return word;
}

std::vector<std::string> arguments(const Run &run, const Scene &scene, int n)
{
    std::vector<std::string> args{run.tool};
    std::istringstream words(run.c.joined("args"));
    for (std::string word; words >> word;)
        args.push_back(substituted(run, scene, unescape(word), n));
    return args;
}

Spawn spawn_for(const Run &run, Scene &scene)
{
    Spawn spawn;
    spawn.args = arguments(run, scene, 0);
    scene.io = fs::absolute(run.work / (run.name + ".io"));
    fs::remove_all(scene.io);
    fs::create_directories(scene.io);
    spawn.in = scene.io / "stdin";
    spawn.out = scene.io / "stdout";
    spawn.err = scene.io / "stderr";
    write_file(spawn.in, run.c.bytes("stdin"));
    spawn.stdout_full = run.wants("stdout-full");
    spawn.stdout_closed = run.wants("stdout-closed");
    spawn.std_closed = run.wants("std-closed");
    spawn.as_nobody = scene.as_nobody;
    if (run.wants("in-dir"))
        spawn.cwd = scene.dir;
    spawn.ignore_hup = run.wants("ignore-hup");
    if (run.wants("fsize"))
        spawn.file_size_limit = std::stol(run.setting("fsize"));
    if (run.wants("umask"))
        spawn.umask = static_cast<int>(std::stoul(run.setting("umask"), nullptr, 8));
    if (run.wants("endless-stdin"))
        spawn.endless_stdin = run.c.bytes("stdin");
    if (run.needs_shim()) {
        const char *asan = std::getenv("ASAN_OPTIONS");
        const bool stall = run.midway();
        spawn.environment = {std::string("LD_PRELOAD=") + run.shim,
                             "ZEL_FAIL=" + (run.wants("fail") ? run.setting("fail")
                                            : stall         ? std::string("stall-fsync")
                                                            : std::string()),
                             // Long enough for a signal; a change takes less.
                             std::string("ZEL_STALL_SECONDS=") +
                                 (run.wants("signal") && !run.wants("ignore-hup") ? "30" : "1"),
                             "ZEL_SWAP=" + run.c.joined("swap"), "ZEL_SWAP_NAME=" + run.c.joined("swap-name"),
                             // The shim comes before a sanitizer's run-time.
                             std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    }
    return spawn;
}

// Another program's hold on the list while the case runs: reading it
// (Windows), or another edit's lock.
struct Holder {
#ifdef _WIN32
    HANDLE reader = INVALID_HANDLE_VALUE;
    HANDLE locker = nullptr;
    ~Holder()
    {
        if (reader != INVALID_HANDLE_VALUE)
            CloseHandle(reader);
        if (locker != nullptr)
            CloseHandle(locker);
    }
#else
    int locker = -1;
    ~Holder()
    {
        if (locker >= 0)
            close(locker);
    }
#endif
};

void hold(const Run &run, const Scene &scene, Holder &holder, std::vector<std::string> &failures)
{
    const fs::path &file = scene.file;
#ifdef _WIN32
    (void)failures;
    // Another program reading the file, which does not let it be replaced.
    if (run.wants("held-open"))
        holder.reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Another edit under way: the tool's named mutex for the list's path,
    // named as the tool names it.
    if (run.wants("lock-held")) {
        const HANDLE folder = CreateFileW(scene.dir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        std::wstring whole(32768, L'\0');
        whole.resize(GetFinalPathNameByHandleW(folder, whole.data(), 32768, 0));
        CloseHandle(folder);
        whole += L"\\" + file.filename().wstring();
        CharUpperBuffW(whole.data(), static_cast<DWORD>(whole.size()));
        unsigned long long hash = 14695981039346656037ull;
        for (wchar_t ch : whole)
            hash = (hash ^ static_cast<unsigned short>(ch)) * 1099511628211ull;
        wchar_t mutex_name[64];
        swprintf(mutex_name, 64, L"Global\\zelcomputers-%016llx", hash);
        holder.locker = CreateMutexW(nullptr, TRUE, mutex_name);
    }
#else
    // Another edit under way: a record lock on the whole file, which the
    // tool's lock (an open file's, where Linux has them) conflicts with.
    if (run.wants("lock-held")) {
        holder.locker = open(file.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (holder.locker < 0 || fcntl(holder.locker, F_SETLK, &lock) != 0)
            failures.push_back("cannot lock the list for the case");
    }
#endif
}

int expected_status(const Run &run)
{
    return run.c.has("exit") ? std::stoi(run.c.joined("exit")) : 0;
}

// Rounds of two runs at once on the one file: every run that succeeds
// must have its line kept.
int run_race(const Run &run, const Scene &scene, Spawn &spawn, std::vector<std::string> &failures)
{
    const auto started_at = std::chrono::steady_clock::now();
    const int rounds = std::stoi(run.setting("race"));
    int succeeded = 0;
    std::vector<std::string> expected_lines = lines_of(scene.before);
    for (int round = 0; round < rounds; ++round) {
        Spawn pair[2] = {spawn, spawn};
        Child children[2];
        for (int k = 0; k < 2; ++k) {
            const int n = 2 * round + k + 1;
            pair[k].args = arguments(run, scene, n);
            pair[k].out = scene.io / ("stdout-" + std::to_string(n));
            pair[k].err = scene.io / ("stderr-" + std::to_string(n));
            children[k] = start(pair[k]);
        }
        for (int k = 0; k < 2; ++k) {
            const int n = 2 * round + k + 1;
            const int got = finish(children[k], pair[k]);
            if (got == expected_status(run)) {
                ++succeeded;
                expected_lines.push_back(substituted(run, scene, unescape(run.c.joined("race-line")), n));
            } else {
                failures.push_back("run " + std::to_string(n) + ": exit status " + std::to_string(got) + ", " +
                                   read_file(pair[k].err));
            }
        }
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_at);
    std::vector<std::string> kept = lines_of(read_file(scene.file));
    std::sort(expected_lines.begin(), expected_lines.end());
    std::sort(kept.begin(), kept.end());
    std::cout << "race: " << rounds << " rounds of 2 runs at once: " << succeeded << " of " << 2 * rounds
              << " exited " << expected_status(run) << ", " << kept.size() - (scene.before.empty() ? 0 : 1)
              << " lines added, " << elapsed.count() << " ms\n";
    if (kept != expected_lines)
        failures.push_back("the list does not hold exactly the lines of the runs that succeeded");
    write_file(spawn.out, "");
    write_file(spawn.err, read_file(scene.io / "stderr-1"));
    return expected_status(run);
}

#ifndef _WIN32
// Run 1 is held after its rename, before it checks that the list is the
// file it wrote; run 2 starts then and goes as far as it may, until it
// finds run 1's lock or has renamed its own file, and run 1 goes on. Both
// must succeed and keep their lines: one that replaced run 1's file
// before that check would make run 1 take it for a swap.
int run_overtake(const Run &run, const Scene &scene, Spawn &spawn, std::vector<std::string> &failures)
{
    const fs::path paused = scene.io / "paused", reached = scene.io / "reached";
    Spawn pair[2] = {spawn, spawn};
    for (int k = 0; k < 2; ++k) {
        pair[k].args = arguments(run, scene, k + 1);
        pair[k].out = scene.io / ("stdout-" + std::to_string(k + 1));
        pair[k].err = scene.io / ("stderr-" + std::to_string(k + 1));
    }
    pair[0].environment.push_back("ZEL_PAUSE_MARK=" + paused.string());
    pair[0].environment.push_back("ZEL_PAUSE_UNTIL=" + reached.string());
    pair[1].environment.push_back("ZEL_REACHED=" + reached.string());
    Child first = start(pair[0]);
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(paused) && !exited && std::chrono::steady_clock::now() < deadline) {
        exited = waitpid(first.pid, nullptr, WNOHANG) != 0;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (!fs::exists(paused))
        failures.push_back("run 1 was not held after its rename within 30 s");
    Child second = start(pair[1]);
    std::vector<std::string> expected_lines = lines_of(scene.before);
    for (int k = 0; k < 2; ++k) {
        const int got = finish(k == 0 ? first : second, pair[k]);
        if (got != expected_status(run))
            failures.push_back("run " + std::to_string(k + 1) + ": exit status " + std::to_string(got) + ", " +
                               read_file(pair[k].err));
        expected_lines.push_back(substituted(run, scene, unescape(run.c.joined("race-line")), k + 1));
    }
    std::vector<std::string> kept = lines_of(read_file(scene.file));
    std::sort(expected_lines.begin(), expected_lines.end());
    std::sort(kept.begin(), kept.end());
    if (kept != expected_lines)
        failures.push_back("the list does not hold exactly the lines of both runs:\n" + shown(read_file(scene.file)));
    write_file(spawn.out, read_file(pair[0].out) + read_file(pair[1].out));
    write_file(spawn.err, read_file(pair[0].err) + read_file(pair[1].err));
    return expected_status(run);
}

// Once the new file is there beside the list the edit is midway (the
// shim keeps its flush waiting): a signal stops it, or another program
// writes to the list.
int run_midway(const Run &run, const Scene &scene, const Spawn &spawn, std::vector<std::string> &failures)
{
    Child child = start(spawn);
    bool seen = false;
    for (int tries = 0; tries < 1000 && !seen; ++tries) {
        for (const auto &entry : fs::directory_iterator(scene.dir))
            seen = seen || entry.path().filename() != scene.file.filename();
        if (!seen) {
            const timespec pause{0, 10000000};
            nanosleep(&pause, nullptr);
        }
    }
    if (!seen)
        failures.push_back("no new file beside the list within 10 s");
    if (run.wants("signal")) {
        const std::map<std::string, int> signals{{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};
        kill(child.pid, signals.at(run.setting("signal")));
    } else {
        std::ofstream(scene.file, std::ios::binary | std::ios::app) << run.c.bytes("change");
    }
    return finish(child, spawn);
}
#endif

#ifdef _WIN32
// Waits until the child has used no processor time for a second, as it
// does once it waits for the lock (at most 30 s): a move of its folder
// before then would race with its start, not test its hold.
void wait_until_idle(const Child &child)
{
    const auto used = [&child] {
        FILETIME created, exited, kernel, user;
        if (!GetProcessTimes(child.process, &created, &exited, &kernel, &user))
            return ULONGLONG{0};
        const auto ticks = [](const FILETIME &t) {
            return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime;
        };
        return ticks(kernel) + ticks(user);
    };
    ULONGLONG last = used();
    for (int polls = 0, still = 0; polls < 300 && still < 10; ++polls) {
        Sleep(100);
        if (WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0)
            return;
        const ULONGLONG now = used();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

// While the edit waits for the lock another holds, the list's folder is
// held: it cannot be moved (tried again and again until the edit ends
// or a try is refused). Then the lock is let go and the edit goes on.
int run_moving_folder(const Scene &scene, const Spawn &spawn, Holder &holder, std::vector<std::string> &failures)
{
    Child child = start(spawn);
    wait_until_idle(child);
    const fs::path moved = scene.dir.native() + L"-moved";
    bool refused = false;
    for (int tries = 0; tries < 300 && !refused; ++tries) {
        if (MoveFileExW(scene.dir.c_str(), moved.c_str(), 0))
            MoveFileExW(moved.c_str(), scene.dir.c_str(), 0);
        else
            refused = true;
        Sleep(10);
    }
    if (!refused)
        failures.push_back("the list's folder could be moved while the edit waited for the lock");
    CloseHandle(holder.locker);
    holder.locker = nullptr;
    return finish(child, spawn);
}
#endif

// Many adds of random arguments, each to a new list or to one of one
// line: each either refused, leaving the file as it was, or leaving a
// file that list gives back byte for byte and that the next plain add
// and remove take; and so for a remove of the line that was first.
int run_property(const Run &run, const Scene &scene, Spawn &spawn, std::vector<std::string> &failures)
{
    // Pieces that make the lines a rewrite would not keep: byte-order
    // marks (twice as often as the rest) and their parts, TAB, CR, LF,
    // a space, bytes that are not UTF-8.
    static const char *const pieces[] = {"\xef\xbb\xbf", "\xef\xbb\xbf", "\xef\xbb", "\xbf", "\t", "\r", "\n",
                                         " ", "\xff", "a", "10.0.0.", "1", "\xc3\xa9"};
    unsigned long long state = 0x9E3779B97F4A7C15ull; // the same draws every run
    auto draw = [&](unsigned bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % bound);
    };
    auto random_text = [&] {
        std::string text;
        for (unsigned k = draw(3) + 1; k > 0; --k)
            text += pieces[draw(sizeof pieces / sizeof *pieces)];
        return text;
    };
    auto bytes_now = [&] { return fs::exists(scene.file) ? read_file(scene.file) : std::string("(none)"); };
    auto edit = [&](std::vector<std::string> args) {
        Spawn one = spawn;
        one.args = {run.tool};
        one.args.insert(one.args.end(), args.begin(), args.end());
        const std::string before = bytes_now();
        const int status = start_and_finish(one);
        std::string shown_args;
        for (const std::string &arg : args)
            shown_args += " " + shown(arg);
        if (status != 0 && status != 2 && status != 3)
            failures.push_back(shown_args + ": exit status " + std::to_string(status));
        if (status != 0 && bytes_now() != before)
            failures.push_back(shown_args + ": refused, but the file changed");
        if (status != 0)
            return false;
        // What was written, list gives back, and a plain edit takes.
        Spawn list = spawn;
        list.args = {run.tool, "list", "--format=tsv", scene.operand.string()};
        if (start_and_finish(list) != 0 || read_file(list.out) != bytes_now())
            failures.push_back(shown_args + ": list does not give the file back");
        const std::string file = scene.operand.string();
        for (const std::vector<std::string> &plain :
             {std::vector<std::string>{"add", file, "10.255.255.254", "check"},
              std::vector<std::string>{"remove", file, "10.255.255.254"}}) {
            Spawn next = spawn;
            next.args = {run.tool};
            next.args.insert(next.args.end(), plain.begin(), plain.end());
            if (start_and_finish(next) != 0)
                failures.push_back(shown_args + ": the next plain " + plain[0] + " is refused: " + read_file(next.err));
        }
        return true;
    };
    const int rounds = std::stoi(run.setting("property"));
    int taken = 0;
    for (int round = 0; round < rounds && failures.empty(); ++round) {
        const bool one_line = round % 2 == 1;
        std::error_code ignored;
        fs::remove(scene.file, ignored);
        if (one_line)
            write_file(scene.file, "10.0.0.1\tone\n");
        taken += edit({"add", scene.operand.string(), random_text(), random_text()});
        if (one_line && fs::exists(scene.file))
            taken += edit({"remove", scene.operand.string(), "10.0.0.1"});
    }
    std::cout << "property: " << rounds << " rounds of random arguments, " << taken << " edits taken\n";
    write_file(spawn.out, "");
    write_file(spawn.err, "");
    return expected_status(run);
}

// Standard output and standard error against what the case expects.
void check_output(const Run &run, const Spawn &spawn, const std::string &out, const std::string &err,
                  std::vector<std::string> &failures)
{
    const Case &c = run.c;
    if (c.has_bytes("stdout") && out != c.bytes("stdout"))
        failures.push_back("stdout differs; expected:\n" + shown(c.bytes("stdout")));
    for (const std::string &pattern : c.all("stdout-match"))
        if (!std::regex_search(out, std::regex(pattern)))
            failures.push_back("stdout does not match /" + pattern + "/");
    if (!c.has_bytes("stdout") && !c.has("stdout-lines") && !c.has("stdout-ends") && !c.has("stdout-match") &&
        !out.empty() && !spawn.stdout_full && !spawn.stdout_closed)
        failures.push_back("stdout should be empty");
    if (c.has("stdout-lines")) {
        const auto lines = std::count(out.begin(), out.end(), '\n');
        if (lines != std::stol(c.joined("stdout-lines")))
            failures.push_back("stdout has " + std::to_string(lines) + " lines");
    }
    if (c.has("stdout-ends")) {
        const std::string end = c.joined("stdout-ends");
        if (out.size() < end.size() || out.compare(out.size() - end.size(), end.size(), end) != 0)
            failures.push_back("stdout does not end with:\n" + shown(end));
    }
    for (const std::string &pattern : c.all("stderr"))
        if (!std::regex_search(err, std::regex(pattern)))
            failures.push_back("stderr does not match /" + pattern + "/");
    if (!c.has("stderr") && !err.empty())
        failures.push_back("stderr should be empty");
}

// The list file against what the case expects.
void check_list_file(const Run &run, const Scene &scene, std::vector<std::string> &failures)
{
    const Case &c = run.c;
    const fs::path &file = scene.file;
    // A file the run was to make is checked as one that was there.
    if ((scene.has_file || c.has_bytes("after")) && !run.wants("race") && !run.wants("overtake") &&
        !run.wants("property")) {
        const std::string after = c.has_bytes("after") ? c.bytes("after") : scene.before;
        if (!fs::exists(file))
            failures.push_back("no list file afterwards");
        const std::string now = read_file(file);
        if (now != after)
            failures.push_back("list file afterwards:\n" + shown(now) + "expected:\n" + shown(after));
#ifndef _WIN32
        struct stat status_after;
        if (c.has("mode-after") &&
            (stat(file.c_str(), &status_after) != 0 ||
             (status_after.st_mode & 07777) != std::stoul(c.joined("mode-after"), nullptr, 8)))
            failures.push_back("permission bits changed");
        if (run.wants("symlink") && !fs::is_symlink(scene.operand))
            failures.push_back("the link is no longer a link");
        if (c.has("owner-after") &&
            (stat(file.c_str(), &status_after) != 0 ||
             status_after.st_uid != (c.joined("owner-after") == "root" ? 0u : 65534u)))
            failures.push_back("the owner changed");
        for (const auto &[key, value] : scene.attributes)
            if (attribute_of(file, key) != value)
                failures.push_back("extended attribute " + key + (value == "(none)" ? " made" : " not kept"));
        if (run.wants("hardlink") && (stat(file.c_str(), &status_after) != 0 || status_after.st_nlink != 2))
            failures.push_back("the hard links were parted");
        if (run.wants("unchanged-inode") &&
            (stat(file.c_str(), &status_after) != 0 || status_after.st_ino != scene.status_before.st_ino ||
             status_after.st_mtim.tv_sec != scene.status_before.st_mtim.tv_sec ||
             status_after.st_mtim.tv_nsec != scene.status_before.st_mtim.tv_nsec))
            failures.push_back("the file was written (another inode or modification time)");
#else
        if (run.wants("windows-acl") && acl_text(file) != scene.own_acl)
            failures.push_back("the ACL was not kept");
#endif
    }
}

// The rest of the folder against what the case expects, and nothing left
// behind.
void check_folder(const Run &run, const Scene &scene, std::vector<std::string> &failures)
{
    const Case &c = run.c;
    const fs::path &file = scene.file, &dir = scene.dir;
#ifndef _WIN32
    // Files elsewhere in the folder: after-at: PATH BYTES, owner-at: PATH
    // UID:GID, lacks-at: PATH TEXT (a regular file there does not hold
    // it), absent-at: PATH.
    for (const std::string &entry : c.all("after-at")) {
        const auto [path, bytes] = split_first_word(entry);
        if (read_file(dir / path) != bytes)
            failures.push_back(path + " afterwards:\n" + shown(read_file(dir / path)) + "expected:\n" + shown(bytes));
    }
    for (const std::string &entry : c.all("owner-at")) {
        const auto [path, expected] = split_first_word(entry);
        struct stat status;
        char owner[64] = "(none)";
        if (lstat((dir / path).c_str(), &status) == 0)
            std::snprintf(owner, sizeof owner, "%u:%u", static_cast<unsigned>(status.st_uid),
                          static_cast<unsigned>(status.st_gid));
        if (expected != owner)
            failures.push_back(path + " is owned by " + owner);
    }
    for (const std::string &entry : c.all("lacks-at")) {
        const auto [name, text] = split_first_word(entry);
        const fs::path path = dir / name;
        if (fs::is_regular_file(fs::symlink_status(path)) && read_file(path).find(text) != std::string::npos)
            failures.push_back(name + " holds " + shown(text));
    }
    for (const std::string &path : c.all("absent-at"))
        if (fs::exists(fs::symlink_status(dir / path)))
            failures.push_back(path + " was made");
#endif
    // Nothing is made where there was nothing, unless the case says what.
    const bool prepared = c.has("prepare") || c.has("swap");
    const bool made_here = scene.has_file || run.wants("directory") || run.wants("fifo") || run.wants("device") ||
                           run.wants("socket") || c.has_bytes("after") || run.wants("property") || prepared;
    if (!made_here && fs::exists(fs::symlink_status(file)))
        failures.push_back("a list file was made");
#ifndef _WIN32
    // A special file is still what it was.
    struct stat kind_after;
    const bool special_kept = lstat(file.c_str(), &kind_after) == 0 &&
                              (run.wants("fifo")     ? S_ISFIFO(kind_after.st_mode)
                               : run.wants("device") ? S_ISCHR(kind_after.st_mode) &&
                                                           kind_after.st_rdev == makedev(1, 3)
                               : run.wants("socket") ? S_ISSOCK(kind_after.st_mode)
                                                     : true);
    if ((run.wants("fifo") || run.wants("device") || run.wants("socket")) && !special_kept)
        failures.push_back("the special file was replaced");
#endif
    // Nothing left behind: no scratch file beside the list, nor in any
    // folder a case prepared.
    for (const fs::path &path : prepared ? everything_under(dir) : std::vector<fs::path>{}) {
        if (path.filename().string().rfind(".zel", 0) == 0)
            failures.push_back("left behind: " + fs::relative(path, dir).string());
    }
    for (const auto &entry : fs::directory_iterator(dir)) {
        const fs::path left = entry.path().filename();
        if (!prepared && left != file.filename() && left != "link.txt")
            failures.push_back("left in the folder: " + left.string());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::cerr << "usage: run_case TOOL CASES SAMPLE WORK NAME\n";
        return 2;
    }
    Case c;
    if (!load_case(argv[2], argv[5], c)) {
        std::cerr << "no case '" << argv[5] << "' in " << argv[2] << "\n";
        return 1;
    }
    const Run run{argv[1], argv[3], argv[5], argv[4], c, Setup(c)};
    const std::string &name = run.name;
    if (const std::string why = reason_to_skip(run); !why.empty()) {
        std::cout << "SKIP " << name << ": " << why << "\n";
        return skipped;
    }
    Scene scene;
    if (const std::string why = make_scene(run, scene); !why.empty()) {
        std::cout << "SKIP " << name << ": " << why << "\n";
        return skipped;
    }
    Spawn spawn = spawn_for(run, scene);
#ifndef _WIN32
    if (run.wants("read-only-folder"))
        chmod(scene.dir.c_str(), 0555);
#endif
    std::vector<std::string> failures;
    int status = 0;
    {
        Holder holder;
        hold(run, scene, holder, failures);
        if (run.wants("race"))
            status = run_race(run, scene, spawn, failures);
        else if (run.wants("property"))
            status = run_property(run, scene, spawn, failures);
#ifndef _WIN32
        else if (run.midway())
            status = run_midway(run, scene, spawn, failures);
        else if (run.wants("overtake"))
            status = run_overtake(run, scene, spawn, failures);
#else
        else if (run.wants("move-folder-while-waiting"))
            status = run_moving_folder(scene, spawn, holder, failures);
#endif
        else
            status = start_and_finish(spawn);
    }
#ifndef _WIN32
    if (run.wants("read-only-folder"))
        chmod(scene.dir.c_str(), 0755);
#endif
    if (scene.as_nobody && status == cannot_start_as_nobody) {
        fs::remove_all(scene.dir);
        std::cout << "SKIP " << name << ": running as root, which writes into read-only folders, "
                  << "and user nobody cannot run " << run.tool << "\n";
        return skipped;
    }

    const std::string out = read_file(spawn.out), err = read_file(spawn.err);
    if (status != expected_status(run))
        failures.push_back("exit status " + std::to_string(status) + ", expected " +
                           std::to_string(expected_status(run)));
    check_output(run, spawn, out, err, failures);
    check_list_file(run, scene, failures);
    check_folder(run, scene, failures);

    if (scene.as_nobody)
        fs::remove_all(scene.dir);
    if (failures.empty()) {
        std::cout << "ok " << name << "\n";
        return 0;
    }
    std::cout << "FAIL " << name << "\n";
    for (const std::string &failure : failures)
        std::cout << "  " << failure << "\n";
    std::cout << "--- stdout\n" << shown(out) << "\n--- stderr\n" << shown(err) << "\n";
    return 1;
}
