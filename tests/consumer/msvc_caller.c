/* An MSVC program's view of the DLLs, built without a C runtime or the
 * Windows SDK: the functions it calls are declared here as the headers
 * declare them, and it links only the ZIP's .lib files and kernel32. It
 * exits 0 only when both lookups found the right computer and everything
 * was released. */
typedef int int32_t; /* as MSVC's <stdint.h> has it */

typedef struct ZelComputerItem {
    char *name;
    char *ip;
} ZelComputerItem;

__declspec(dllimport) ZelComputerItem *__cdecl ZelCreateComputerItem(const char *name, const char *ip);
__declspec(dllimport) void __cdecl ZelDeleteComputerItem(ZelComputerItem **slot);
__declspec(dllimport) int32_t __cdecl ZelFindItem_EqualIP(const char *ip, ZelComputerItem *const *items, int32_t count);
__declspec(dllimport) int32_t __cdecl ZelFindItem_Similar(const char *text, ZelComputerItem *const *items, int32_t count);
__declspec(dllimport) char *__cdecl ZelStrDup(const char *text);
__declspec(dllimport) void __cdecl ZelFreeAndClear(void *slot, int32_t *count);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

void __cdecl caller_main(void)
{
    ZelComputerItem *items[2];
    char *copy;
    int32_t count = 1;
    unsigned int failures = 0;

    items[0] = ZelCreateComputerItem("PC-A", "10.0.0.5");
    items[1] = ZelCreateComputerItem("backup", "192.168.1.21");
    if (items[0] == 0 || items[1] == 0)
        ExitProcess(2);
    failures += ZelFindItem_EqualIP("192.168.1.21", items, 2) != 1;
    failures += ZelFindItem_Similar("pc-a", items, 2) != 0;
    ZelDeleteComputerItem(&items[0]);
    ZelDeleteComputerItem(&items[1]);
    failures += items[0] != 0 || items[1] != 0;

    copy = ZelStrDup("x");
    failures += copy == 0 || copy[0] != 'x';
    ZelFreeAndClear(&copy, &count);
    failures += copy != 0 || count != 0;
    ExitProcess(failures == 0 ? 0 : 1);
}
