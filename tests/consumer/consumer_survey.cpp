// A C++ user's reads that tell what they drop, through the installed
// survey (ZelComputerItem::ListSurvey): the sample list, kept whole, and
// bytes with a line longer than a read takes, which a strict read refuses.
#include <zelcomputeritem/survey_read.hpp>

#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const zel::survey::Reading sample = zel::survey::read_file(argv[1]);
    std::cout << sample.list.size() << " computers, " << sample.losses.lines << " lines lost\n";
    const std::string bytes = "10.0.0.1\tone\n10.0.0.2\t" + std::string(5000, 'x') + "\n";
    try {
        zel::survey::read_strict(bytes);
        return 1;
    } catch (const zel::survey::ListError &refused) {
        std::cout << "refused: " << std::string(refused.what()).substr(0, 30) << '\n';
    }
    return 0;
}
