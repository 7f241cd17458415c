// The README's C++ example: finds a computer, edits the list and writes it
// out as its file holds it. Run beside computers.txt.
#include "ZelComputerItem.hpp"

#include <cstdio>
#include <iostream>

int main()
try {
    auto list = zel::ComputerList::read("computers.txt");
    const zel::ComputerView computers = list.view();   // until the list changes
    if (const auto at = computers.find("pc-a"))         // IP address or name
        std::cout << computers[*at].name << " is " << computers[*at].ip << '\n';
    list.add("reception", "10.0.0.5");                  // renames: the IP address is there
    list.add("laptop", "10.0.0.9");                     // adds
    list.remove("printer-01");
    list.write(stdout);                                 // IP, TAB, name, LF
    return 0;
} catch (const std::system_error &failure) {
    std::cerr << failure.what() << '\n';
    return 2;
}
