// The same job from C++, through the installed header-only interface.
#include "ZelComputerItem.hpp"

#include <iostream>

int main(int argc, char **argv)
try {
    if (argc != 3)
        return 2;
    const auto list = zel::ComputerList::read(argv[1]);
    const auto at = list.find(argv[2]);
    if (at)
        std::cout << list[*at].ip << ' ' << list[*at].name << '\n';
    const auto image = zel::flat_image(argv[1]);
    // The list and the image come from two separate reads of the file; exit 0 needs a match and
    // equal counts, with size() cast to count's signed type.
    return at && image.list().count == static_cast<int32_t>(list.size()) ? 0 : 1;
} catch (const std::system_error &failure) {
    std::cerr << failure.what() << '\n';
    return 2;
}
