#include "break_table.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace break_table {
namespace {

// {(request, target): what a break while running does}
const std::map<std::pair<std::string, std::string>, std::string>& rows() {
    static const auto table = [] {
        std::map<std::pair<std::string, std::string>, std::string> read;
        std::ifstream file(SQUARE_SOURCE_DIR "/tests/cases/breaks.cases");
        if (!file) throw std::runtime_error("tests/cases/breaks.cases cannot be read");
        for (std::string line; std::getline(file, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string request, target, running, ending;
            if (fields >> request >> target >> running >> ending) read[{request, target}] = running;
        }
        return read;
    }();
    return table;
}

} // namespace

bool made_while_running(const std::string& request, const std::string& target) {
    const auto row = rows().find({request, target});
    if (row == rows().end())
        throw std::runtime_error("tests/cases/breaks.cases has no row " + request + " " + target);
    return row->second == "made";
}

} // namespace break_table
