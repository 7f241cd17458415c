// The tool's platform on Windows: wide paths, handles, a named mutex for
// the lock, security descriptors and the C runtime's signals.
#include "platform.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <aclapi.h>

namespace zelcomputers {

namespace fs = std::filesystem;

namespace {

HANDLE handle_of(const OpenFile &file)
{
    return reinterpret_cast<HANDLE>(file.native());
}

int last_error()
{
    return static_cast<int>(GetLastError());
}

// Names that open a device in any folder, whatever their extension.
bool names_a_device(const fs::path &path)
{
    const std::wstring &whole = path.native();
    if (whole.rfind(L"\\\\.\\", 0) == 0 || whole.rfind(L"//./", 0) == 0 ||
        whole.rfind(L"\\\\?\\GLOBALROOT", 0) == 0)
        return true;
    std::wstring stem = path.filename().native();
    stem = stem.substr(0, stem.find_first_of(L".:"));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t &c : stem)
        c = static_cast<wchar_t>(towupper(c));
    static const wchar_t *const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *device : devices)
        if (stem == device)
            return true;
    return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) &&
           stem[3] >= L'0' && stem[3] <= L'9';
}

// A 64-bit figure Windows gives as two 32-bit halves.
std::uint64_t from_halves(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

int open_handle(const fs::path &path, DWORD access, DWORD disposition, DWORD flags, OpenFile &file)
{
    const HANDLE handle = CreateFileW(path.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    file.reset(reinterpret_cast<std::intptr_t>(handle));
    return 0;
}

} // namespace

int OpenFile::close()
{
    if (native_ == closed)
        return 0;
    const BOOL closed_well = CloseHandle(reinterpret_cast<HANDLE>(release()));
    return closed_well ? 0 : last_error();
}

std::filesystem::path system_path(const std::string &path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
    return std::filesystem::path(wide);
}

std::FILE *open_for_reading(const std::string &path)
{
    return _wfopen(system_path(path).c_str(), L"rb");
}

bool is_regular(std::FILE *stream)
{
    struct _stat64 status;
    return _fstat64(_fileno(stream), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

std::FILE *scratch_stream()
{
    // The C library's tmpfile writes to the root of the current drive,
    // which a user may not write to.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"zel", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    // D: deleted when closed.
    std::FILE *stream = _wfopen(name, L"w+bD");
    if (stream == nullptr)
        DeleteFileW(name);
    return stream;
}

void set_binary(std::FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

std::string system_reason(int code)
{
    return std::system_category().message(code);
}

bool is_missing(int code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool is_existing(int code)
{
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

int facts_of(const fs::path &path, FileFacts &facts)
{
    if (names_a_device(path)) {
        facts = FileFacts{};
        facts.not_regular = "a device";
        return 0;
    }
    // Leave to read the facts only. Folders open with backup semantics.
    OpenFile file;
    if (const int error =
            open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, file))
        return error;
    return facts_of(file, facts);
}

int facts_of(const OpenFile &file, FileFacts &facts)
{
    facts = FileFacts{};
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
        facts.not_regular = "a device";
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(handle_of(file), &info) ||
        !GetFileInformationByHandleEx(handle_of(file), FileBasicInfo, &basic, sizeof basic))
        return last_error();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        facts.not_regular = "a folder";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        facts.not_regular = "a device";
    facts.links = info.nNumberOfLinks;
    facts.volume = info.dwVolumeSerialNumber;
    facts.index = from_halves(info.nFileIndexHigh, info.nFileIndexLow);
    facts.size = from_halves(info.nFileSizeHigh, info.nFileSizeLow);
    facts.modified = basic.LastWriteTime.QuadPart;
    facts.changed = basic.ChangeTime.QuadPart;
    facts.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.mode = info.dwFileAttributes;
    return 0;
}

int open_to_edit(const fs::path &path, OpenFile &file)
{
    return open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, file);
}

int create_to_edit(const fs::path &path, OpenFile &file)
{
    return open_handle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, file);
}

int EditLock::try_take(const fs::path &target, const OpenFile &, bool &taken)
{
    release();
    // The folder as the system resolves it (links, short names, drive
    // letters), then the name, in capitals: one text for one list.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    OpenFile folder_file;
    if (const int error = open_handle(folder, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, folder_file))
        return error;
    wchar_t resolved[32768];
    const DWORD length = GetFinalPathNameByHandleW(handle_of(folder_file), resolved, 32768, 0);
    if (length == 0 || length >= 32768)
        return last_error();
    std::wstring whole(resolved, length);
    whole += L'\\';
    whole += target.filename().native();
    CharUpperBuffW(whole.data(), static_cast<DWORD>(whole.size()));
    // A mutex name holds no backslash and is short: a hash of the text.
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : whole)
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    wchar_t name[64];
    // Global: the same for every session of the machine.
    swprintf(name, 64, L"Global\\zelcomputers-%016llx", static_cast<unsigned long long>(hash));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr)
        return last_error();
    // An abandoned mutex is one whose holder died: free to take.
    const DWORD waited = WaitForSingleObject(mutex, 0);
    taken = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (!taken) {
        CloseHandle(mutex);
        return waited == WAIT_TIMEOUT ? 0 : last_error();
    }
    mutex_ = reinterpret_cast<std::intptr_t>(mutex);
    return 0;
}

void EditLock::release()
{
    if (mutex_ == 0)
        return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(mutex_);
    mutex_ = 0;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

void pause_briefly()
{
    Sleep(10);
}

int read_some(const OpenFile &file, char *buffer, std::size_t size, std::size_t &got)
{
    DWORD read = 0;
    if (!ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &read, nullptr))
        return last_error();
    got = read;
    return 0;
}

int make_scratch(const fs::path &folder, OpenFile &file, fs::path &name)
{
    wchar_t made[MAX_PATH + 1];
    if (GetTempFileNameW(folder.empty() ? L"." : folder.c_str(), L"zel", 0, made) == 0)
        return last_error();
    // Leave to give it the list's owner and ACL.
    const DWORD access = GENERIC_WRITE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;
    if (const int error = open_handle(made, access, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, file)) {
        DeleteFileW(made);
        return error;
    }
    name = made;
    return 0;
}

int write_all(const OpenFile &file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(handle_of(file), bytes.data(), chunk, &wrote, nullptr))
            return last_error();
        bytes.remove_prefix(wrote);
    }
    return 0;
}

int sync(const OpenFile &file)
{
    return FlushFileBuffers(handle_of(file)) ? 0 : last_error();
}

int keep_owner(const OpenFile &original, const FileFacts &, const OpenFile &scratch)
{
    PSID owner = nullptr, group = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD error = GetSecurityInfo(handle_of(original), SE_FILE_OBJECT, parts, &owner, &group, &acl,
                                  nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return static_cast<int>(error);
    // An ACL that inherits from the folder goes on inheriting.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    error = SetSecurityInfo(handle_of(scratch), SE_FILE_OBJECT,
                            parts | (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION),
                            owner, group, acl, nullptr);
    LocalFree(descriptor);
    return static_cast<int>(error);
}

int keep_the_rest(const OpenFile &, const FileFacts &facts, const OpenFile &scratch)
{
    // The attributes Windows has for permission bits (read-only files are
    // refused before this).
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = facts.mode & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle_of(scratch), FileBasicInfo, &basic, sizeof basic)
               ? 0
               : last_error();
}

int replace(const fs::path &from, const fs::path &to, const FileFacts &)
{
    for (int tries = 0;; ++tries) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const int error = last_error();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == 150)
            return error;
        Sleep(10);
    }
}

int remove_file(const fs::path &path)
{
    return DeleteFileW(path.c_str()) ? 0 : last_error();
}

void sync_folder(const fs::path &)
{
}

namespace {

constexpr int stops[] = {SIGINT, SIGTERM, SIGBREAK};
void (*previous_stops[3])(int);

extern "C" void on_stop(int signal_number)
{
    for (const StopGuard::Slot slot : {StopGuard::scratch, StopGuard::created})
        if (const wchar_t *name = StopGuard::path_to_remove(slot))
            DeleteFileW(name);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

StopGuard::StopGuard()
{
    for (int i = 0; i < 3; ++i)
        previous_stops[i] = std::signal(stops[i], on_stop);
}

StopGuard::~StopGuard()
{
    forget(scratch);
    forget(created);
    for (int i = 0; i < 3; ++i)
        std::signal(stops[i], previous_stops[i]);
}

HoldStops::HoldStops() = default;
HoldStops::~HoldStops() = default;

} // namespace zelcomputers
