#include "break_table.h"

#include "cases_file.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace break_table {
namespace {

// {(request, target): what a break while running does}
const std::map<std::pair<std::string, std::string>, std::string>& rows() {
    static const auto table = [] {
        std::map<std::pair<std::string, std::string>, std::string> read;
        for (const auto& row : cases_file::rows("breaks.cases")) {
            if (row.size() != 4)
                throw std::runtime_error("tests/cases/breaks.cases: a row of " +
                                         std::to_string(row.size()) + " fields");
            read[{row[0], row[1]}] = row[2];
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
