#include "cases_file.h"

#include <sstream>
#include <stdexcept>

namespace cases_file {

std::ifstream open(const std::string& name) {
    std::ifstream file(SQUARE_SOURCE_DIR "/tests/cases/" + name);
    if (!file) throw std::runtime_error("tests/cases/" + name + " cannot be read");
    return file;
}

std::vector<std::vector<std::string>> rows(const std::string& name) {
    std::ifstream file = open(name);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string field; words >> field;)
            fields.push_back(field);
        if (!fields.empty()) rows.push_back(fields);
    }
    return rows;
}

} // namespace cases_file
