#include "error_table.h"

#include "cases_file.h"

#include <stdexcept>

namespace error_table {

std::vector<Row> rows_of(const std::string& host) {
    std::vector<Row> rows;
    for (const auto& fields : cases_file::rows("errors.cases")) {
        if (fields.size() != 5)
            throw std::runtime_error("tests/cases/errors.cases: a row of " +
                                     std::to_string(fields.size()) + " fields");
        if (fields[0] != host) continue;
        rows.push_back({fields[1], fields[2], static_cast<uint16_t>(std::stoi(fields[3])),
                        static_cast<uint16_t>(std::stoi(fields[4]))});
    }
    if (rows.empty()) throw std::runtime_error("tests/cases/errors.cases has no " + host);
    return rows;
}

bool applies_to(const Row& row, const std::string& request) {
    return row.request == "any" || row.request == request;
}

} // namespace error_table
