// A consumer's use-after-free, one of two kinds (the argument): a
// zel::Computer kept past its list, or a C item read after its release.
// Run under AddressSanitizer with ZelCommon on the C library's heap, either
// must end in the sanitizer's report; it exits 0 only when nothing noticed.
#include "ZelComputerItem.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const char *kind = argc > 1 ? argv[1] : "";
    if (std::strcmp(kind, "stale-computer") == 0) {
        zel::Computer stale;
        {
            zel::ComputerList list;
            list.add("PC-A", "10.0.0.5");
            stale = list[0];
        }
        std::printf("%d\n", stale.name[0]);
    } else if (std::strcmp(kind, "released-item") == 0) {
        ZelComputerItem *item = ZelCreateComputerItem("PC-A", "10.0.0.5");
        const ZelComputerItem *kept = item;
        ZelDeleteComputerItem(&item);
        std::printf("%d\n", kept->name != nullptr);
    } else {
        std::fprintf(stderr, "usage: use_after_free stale-computer|released-item\n");
        return 2;
    }
    return 0;
}
