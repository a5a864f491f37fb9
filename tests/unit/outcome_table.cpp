#include "outcome_table.h"

#include "case_table.h"
#include "cases_file.h"

#include <map>
#include <stdexcept>
#include <tuple>

namespace outcome_table {
namespace {

using Key = std::tuple<std::string, std::string, std::string>; // input, step, fault

const std::map<Key, Row>& rows() {
    static const auto table = [] {
        std::map<Key, Row> read;
        const std::string cut = "cut:";
        for (const auto& fields : cases_file::rows("outcomes.cases")) {
            if (fields.size() != 6)
                throw std::runtime_error("tests/cases/outcomes.cases: a row of " +
                                         std::to_string(fields.size()) + " fields");
            Row row;
            row.status = fields[3];
            row.site = fields[4] == "-" ? "" : fields[4];
            if (row.site.compare(0, cut.size(), cut) == 0) {
                row.site.erase(0, cut.size());
                row.cut = true;
            }
            std::string bytes;
            if (cases_file::bytes_of(fields[5], &bytes))
                row.output = bytes;
            else if (fields[5] != "previous")
                throw std::runtime_error("tests/cases/outcomes.cases: output " + fields[5]);
            read[{case_table::input_of(fields[0]), fields[1], fields[2]}] = row;
        }
        return read;
    }();
    return table;
}

} // namespace

const Row& row(const std::string& input, const std::string& step, const std::string& fault) {
    const auto found = rows().find({input, step, fault});
    if (found == rows().end())
        throw std::runtime_error("tests/cases/outcomes.cases has no row " + step + " " + fault +
                                 " for the input \"" + input + "\": add one");
    return found->second;
}

} // namespace outcome_table
