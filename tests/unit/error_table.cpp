#include "error_table.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace error_table {

std::vector<Row> rows_of(const std::string& host) {
    std::ifstream file(SQUARE_SOURCE_DIR "/tests/cases/errors.cases");
    if (!file) throw std::runtime_error("tests/cases/errors.cases cannot be read");
    std::vector<Row> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string row_host;
        Row row;
        if (!(fields >> row_host >> row.error >> row.request >> row.code >> row.unhooked))
            throw std::runtime_error("tests/cases/errors.cases: not a row: " + line);
        if (row_host == host) rows.push_back(row);
    }
    if (rows.empty()) throw std::runtime_error("tests/cases/errors.cases has no " + host);
    return rows;
}

bool applies_to(const Row& row, const std::string& request) {
    return row.request == "any" || row.request == request;
}

} // namespace error_table
