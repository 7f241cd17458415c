// A file transaction on Windows: handles (the file's folder held so that
// it cannot be moved, the file reopened from its handle, the rename done
// on the new file's handle), a named mutex for the lock, security
// descriptors and the C runtime's signals.
#include "file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <aclapi.h>

namespace zel::file {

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

// A handle's path as the system resolves it (links followed, short names
// long, \\?\ first).
int final_path(HANDLE handle, std::wstring &path)
{
    path.assign(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), 32768, 0);
    if (length == 0 || length >= 32768)
        return last_error();
    path.resize(length);
    return 0;
}

// The folder, held without leave for others to delete it, so that it can
// be neither moved nor deleted while an edit works in it.
int hold_folder(const fs::path &folder, OpenFile &file)
{
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    file.reset(reinterpret_cast<std::intptr_t>(handle));
    return 0;
}

bool same_text(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

int identity(HANDLE handle, std::uint64_t &volume, std::uint64_t &index)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return last_error();
    volume = info.dwVolumeSerialNumber;
    index = from_halves(info.nFileIndexHigh, info.nFileIndexLow);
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

bool copies_acls() noexcept
{
    return true;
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
    facts.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.links = info.nNumberOfLinks;
    facts.volume = info.dwVolumeSerialNumber;
    facts.index = from_halves(info.nFileIndexHigh, info.nFileIndexLow);
    facts.size = from_halves(info.nFileSizeHigh, info.nFileSizeLow);
    facts.modified = basic.LastWriteTime.QuadPart;
    facts.changed = basic.ChangeTime.QuadPart;
    facts.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.permissions = info.dwFileAttributes;
    return 0;
}

int hold_standard_descriptors()
{
    return 0;
}

int locate(const fs::path &path, Place &place)
{
    place.dangling_link.clear();
    place.folder.close();
    // A device is named, never opened.
    if (names_a_device(path)) {
        place.name = path;
        return 0;
    }
    // The folder as the system resolves it; and when the path is a link,
    // the file it leads to so (a whole path may be too long for Wine to
    // give back: only a link's is asked for).
    std::wstring resolved;
    fs::path name = path.filename();
    std::error_code no_link;
    if (fs::is_symlink(path, no_link)) {
        OpenFile file;
        int error = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, file);
        if (is_missing(error)) {
            place.dangling_link = fs::read_symlink(path, no_link).string();
            return error;
        }
        if (error != 0 || (error = final_path(handle_of(file), resolved)) != 0)
            return error;
        name = fs::path(resolved).filename();
        resolved = fs::path(resolved).parent_path().native();
    } else {
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
        OpenFile folder_file;
        int error = open_handle(folder, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, folder_file);
        if (error != 0 || (error = final_path(handle_of(folder_file), resolved)) != 0)
            return error;
    }
    if (const int error = hold_folder(resolved, place.folder))
        return error;
    // The folder held is the one resolved (nothing moved in between).
    std::wstring held;
    if (const int error = final_path(handle_of(place.folder), held))
        return error;
    if (!same_text(held, resolved))
        return ERROR_FILE_INVALID;
    place.name = fs::path(held) / name;
    return 0;
}

int still_leads_to(const fs::path &path, const Place &place, bool &leads)
{
    leads = false;
    Place again;
    if (const int error = locate(path, again))
        return is_missing(error) || error == ERROR_DIRECTORY ? 0 : error;
    std::uint64_t volume[2] = {}, index[2] = {};
    if (const int error = identity(handle_of(again.folder), volume[0], index[0]))
        return error;
    if (const int error = identity(handle_of(place.folder), volume[1], index[1]))
        return error;
    leads = same_text(again.name.native(), place.name.native()) && volume[0] == volume[1] &&
            index[0] == index[1];
    return 0;
}

int facts_of(const Place &place, FileFacts &facts)
{
    if (names_a_device(place.name)) {
        facts = FileFacts{};
        facts.not_regular = "a device";
        return 0;
    }
    // Leave to read the facts only; a link itself, not what it names.
    // Folders open with backup semantics.
    OpenFile file;
    if (const int error = open_handle(place.name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, file))
        return error;
    return facts_of(file, facts);
}

int open_node(const Place &place, OpenFile &node)
{
    return open_handle(place.name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, node);
}

int reopen_to_edit(const Place &place, const OpenFile &node, OpenFile &file)
{
    // The same file, from its handle: its name is not looked up again.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = ReOpenFile(handle_of(node), GENERIC_READ | GENERIC_WRITE, share, 0);
    int error = 0;
    if (handle != INVALID_HANDLE_VALUE)
        file.reset(reinterpret_cast<std::intptr_t>(handle));
    else if ((error = last_error()) == ERROR_CALL_NOT_IMPLEMENTED) // the caller checks it is the same file
        error = open_handle(place.name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, file);
    return error;
}

int create_file(const Place &place, OpenFile &file)
{
    return open_handle(place.name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, file);
}

int EditLock::take_place(const Place &place, bool &taken)
{
    release();
    // A device has no folder and no lock: it is refused next.
    taken = true;
    if (place.folder.native() == -1)
        return 0;
    // The folder as the system resolves it (links, short names, drive
    // letters), then the name, in capitals: one text for one list.
    std::wstring whole;
    if (const int error = final_path(handle_of(place.folder), whole))
        return error;
    whole += L'\\';
    whole += place.name.filename().native();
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

int EditLock::take_file(const OpenFile &, bool &taken)
{
    taken = true;
    return 0;
}

int EditLock::hold_new(const OpenFile &)
{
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

int make_scratch(const Place &place, OpenFile &file, fs::path &name)
{
    // "zel", four hex digits and ".tmp", as GetTempFileName makes them,
    // created at once in the folder held.
    std::wstring folder;
    if (const int error = final_path(handle_of(place.folder), folder))
        return error;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned seed = static_cast<unsigned>(now.QuadPart) ^ (GetCurrentProcessId() << 16);
    // Leave to give it the list's owner and ACL, and to rename it.
    const DWORD access = GENERIC_WRITE | READ_CONTROL | WRITE_DAC | WRITE_OWNER | DELETE;
    for (int tries = 0; tries < 100; ++tries) {
        seed = seed * 1103515245u + 12345u;
        wchar_t made[16];
        swprintf(made, 16, L"zel%04X.tmp", (seed >> 16) & 0xFFFFu);
        const fs::path whole = fs::path(folder) / made;
        const int error = open_handle(whole, access, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, file);
        if (error == 0) {
            name = whole;
            return 0;
        }
        if (!is_existing(error))
            return error;
    }
    return ERROR_FILE_EXISTS;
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

int keep_permissions(const OpenFile &, const FileFacts &facts, const OpenFile &scratch)
{
    // The attributes Windows has for permission bits (read-only files are
    // refused before this).
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = facts.permissions & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle_of(scratch), FileBasicInfo, &basic, sizeof basic)
               ? 0
               : last_error();
}

int replace(const Place &place, OpenFile &scratch, const fs::path &, OpenFile &list)
{
    // Windows refuses to rename over a file anyone holds open: this edit
    // too. Its lock, the mutex, stays.
    list.close();
    // The new file renamed by its own handle, to the list's name in the
    // folder held (its path now, as an NT path).
    std::wstring folder;
    if (const int error = final_path(handle_of(place.folder), folder))
        return error;
    if (folder.rfind(L"\\\\?\\", 0) == 0)
        folder.replace(0, 4, L"\\??\\");
    const std::wstring target = folder + L"\\" + place.name.filename().native();
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + (target.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> block(size);
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(block.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    // A reader holding the list open refuses it for a moment.
    for (int tries = 0;; ++tries) {
        if (SetFileInformationByHandle(handle_of(scratch), FileRenameInfo, rename, static_cast<DWORD>(size)))
            return scratch.close();
        const int error = last_error();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == 150)
            return error;
        Sleep(10);
    }
}

int remove_file(const Place &, const fs::path &name)
{
    return DeleteFileW(name.c_str()) ? 0 : last_error();
}

int sync_folder(const Place &)
{
    return 0;
}

namespace {

constexpr int stops[] = {SIGINT, SIGTERM, SIGBREAK};
void (*previous_stops[3])(int);

void remove_registered_files() noexcept
{
    for (int slot = 0; slot < registered_slots; ++slot) {
        std::intptr_t folder = 0;
        if (const wchar_t *name = registered_name(slot, folder))
            DeleteFileW(name); // a whole path
    }
}

extern "C" void on_stop(int signal_number)
{
    int at = 0;
    while (at < 2 && stops[at] != signal_number)
        ++at;
    void (*const before)(int) = previous_stops[at];
    if (before != SIG_DFL && before != SIG_IGN && before != nullptr) {
        // The C runtime resets a handler when it runs: this one stays.
        std::signal(signal_number, on_stop);
        before(signal_number);
        return;
    }
    remove_registered_files();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

void remove_registered() noexcept
{
    remove_registered_files();
}

void install_stop_handlers()
{
    for (int i = 0; i < 3; ++i) {
        previous_stops[i] = std::signal(stops[i], on_stop);
        if (previous_stops[i] == SIG_IGN)
            std::signal(stops[i], SIG_IGN);
    }
}

void restore_stop_handlers()
{
    for (int i = 0; i < 3; ++i)
        std::signal(stops[i], previous_stops[i]);
}

HoldStops::HoldStops() = default;
HoldStops::~HoldStops() = default;

} // namespace zel::file
