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

bool bytes_of(const std::string& field, std::string* bytes) {
    if (field.size() < 3 || field.compare(0, 2, "b\"") != 0 || field.back() != '"') return false;
    bytes->clear();
    for (size_t i = 2; i + 1 < field.size(); ++i) {
        char c = field[i];
        if (c == '\\') {
            const char e = field[++i];
            if (e == 'x') {
                c = static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                c = e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
        }
        bytes->push_back(c);
    }
    return true;
}

} // namespace cases_file
