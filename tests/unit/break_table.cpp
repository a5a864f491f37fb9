#include "break_table.h"

#include "cases_file.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace break_table {
namespace {

using Row = std::pair<std::string, std::string>; // while running, once ending

// {(request, target): what a break does (while running, once ending)}
const std::map<std::pair<std::string, std::string>, Row>& rows() {
    static const auto table = [] {
        std::map<std::pair<std::string, std::string>, Row> read;
        for (const auto& row : cases_file::rows("breaks.cases")) {
            if (row.size() != 4)
                throw std::runtime_error("tests/cases/breaks.cases: a row of " +
                                         std::to_string(row.size()) + " fields");
            read[{row[0], row[1]}] = {row[2], row[3]};
        }
        return read;
    }();
    return table;
}

const Row& row(const std::string& request, const std::string& target) {
    const auto found = rows().find({request, target});
    if (found == rows().end())
        throw std::runtime_error("tests/cases/breaks.cases has no row " + request + " " + target);
    return found->second;
}

} // namespace

bool made_while_running(const std::string& request, const std::string& target) {
    return row(request, target).first == "made";
}

bool given_up_once_ending(const std::string& request, const std::string& target) {
    return row(request, target).second == "given_up";
}

} // namespace break_table
