// The reader's contract written plainly, for tests and fuzz targets to
// compare the library with: the input cut as fgets cuts it into a 4096-byte
// buffer, each piece chomped with ZelChomp and split with strtok, at most
// ZEL_MAX_LIST_ITEMS items.
#pragma once

#include "ZelCommon.h"
#include "ZelComputerItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeltest {

inline std::vector<std::pair<std::string, std::string>> plain_read(std::string_view input)
{
    std::vector<std::pair<std::string, std::string>> out; // ip, name
    while (!input.empty() && out.size() < ZEL_MAX_LIST_ITEMS) {
        const std::size_t newline = input.find('\n');
        const std::size_t size =
            std::min<std::size_t>(newline == std::string_view::npos ? input.size() : newline + 1,
                                  ZEL_MAX_LINE_BYTES);
        std::string line{input.substr(0, size)};
        input.remove_prefix(size);
        ZelChomp(line.data());
        const char *ip = std::strtok(line.data(), "\t");
        const char *name = ip == nullptr ? nullptr : std::strtok(nullptr, "\t");
        if (name != nullptr)
            out.emplace_back(ip, name);
    }
    return out;
}

// The same contract on a stream: fgets into a 4096-byte buffer from where
// the stream stands, each piece chomped and split; the piece after the
// last item kept is read and dropped.
inline std::vector<std::pair<std::string, std::string>> plain_read(std::FILE *stream)
{
    std::vector<std::pair<std::string, std::string>> out; // ip, name
    char line[ZEL_MAX_LINE_BYTES + 1];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        if (out.size() == ZEL_MAX_LIST_ITEMS)
            break;
        ZelChomp(line);
        const char *ip = std::strtok(line, "\t");
        const char *name = ip == nullptr ? nullptr : std::strtok(nullptr, "\t");
        if (name != nullptr)
            out.emplace_back(ip, name);
    }
    return out;
}

} // namespace zeltest
