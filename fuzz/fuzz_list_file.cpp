// The list survey and the zelcomputers tool's account of a list file on
// arbitrary bytes: the computers the survey says each line gives are the
// ones the library reads, in order; a
// file it calls lossless is its own rewrite byte for byte (and one it does
// not call so is not), and --normalize writes a file that reads back as
// the list written, passes a plain edit, and normalizes to itself.
#include "fuzz_support.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "list_file.hpp"
#include "list_survey.hpp"

using namespace zelfuzz;
using zelcomputers::ListFile;

namespace {

ListFile read_back(std::string_view bytes, bool normalize)
{
    FILE *stream = open_bytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ListFile file = zelcomputers::read_list_file(bytes, stream, normalize);
    std::fclose(stream);
    return file;
}

std::string rewrite(const ListFile &file)
{
    return zelcomputers::rewrite(file.list, file.survey.line_end);
}

// The computers a rewrite writes: those with both texts.
bool same_as_written(const zel::ComputerList &read, const zel::ComputerList &written)
{
    std::size_t at = 0;
    for (const zel::Computer &computer : written) {
        if (computer.name.empty() || computer.ip.empty())
            continue;
        if (at == read.size() || read[at] != computer)
            return false;
        ++at;
    }
    return at == read.size();
}

// The computers the survey says the lines give.
struct SurveyedComputers final : zel::survey::Observer {
    void line(const zel::survey::Line &line) override
    {
        for (const zel::survey::Computer &c : line.computers)
            computers.emplace_back(c.ip, c.name);
    }
    std::vector<std::pair<std::string_view, std::string_view>> computers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes{reinterpret_cast<const char *>(data), size};

    const ListFile plain = read_back(bytes, false);
    SurveyedComputers surveyed;
    zel::survey::survey(bytes, surveyed);
    ZEL_FUZZ_CHECK(surveyed.computers.size() == plain.list.size());
    for (std::size_t i = 0; i < surveyed.computers.size(); ++i)
        ZEL_FUZZ_CHECK(surveyed.computers[i].first == plain.list[i].ip &&
                       surveyed.computers[i].second == plain.list[i].name);
    const bool lossless = !plain.survey.first_odd;
    const bool same = rewrite(plain) == bytes;
    ZEL_FUZZ_CHECK(!lossless || same);
    // Only a byte-order mark is refused although the rewrite would keep it.
    ZEL_FUZZ_CHECK(lossless || !same || plain.survey.byte_order_mark);

    const ListFile normalized = read_back(bytes, true);
    const std::string once = rewrite(normalized);
    const ListFile again = read_back(once, false);
    ZEL_FUZZ_CHECK(!again.survey.first_odd);
    ZEL_FUZZ_CHECK(same_as_written(again.list, normalized.list));
    ZEL_FUZZ_CHECK(rewrite(read_back(once, true)) == once);
    if (lossless)
        ZEL_FUZZ_CHECK(once == bytes);
    return 0;
}
