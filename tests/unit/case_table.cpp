#include "case_table.h"

#include "cases_file.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace case_table {
namespace {

struct Case {
    std::string input;
    bool input_is_bytes;
    std::string output_after;
    int status;
};

std::string trimmed(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

struct Table {
    std::map<std::string, Case> by_name;
    std::vector<std::string> order;
    std::vector<std::string> matrix;
    std::map<std::string, uint16_t> sites;
};

const Table& table() {
    static const Table read = [] {
        Table t;
        std::ifstream file = cases_file::open("square.cases");
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "site") {
                std::string name, offset;
                words >> name >> offset;
                t.sites[name] = static_cast<uint16_t>(std::stoi(offset, nullptr, 16));
                continue;
            }
            if (kind == "matrix") {
                for (std::string name; words >> name;)
                    t.matrix.push_back(name);
                continue;
            }
            if (kind != "case" && kind != "cases") continue;
            std::vector<std::string> fields;
            std::istringstream rest(line.substr(line.find(kind) + kind.size()));
            for (std::string field; std::getline(rest, field, '|');)
                fields.push_back(trimmed(field));
            if (fields.size() != 6) throw std::runtime_error("tests/cases/square.cases: " + line);
            Case c;
            c.input_is_bytes = cases_file::bytes_of(fields[1], &c.input);
            cases_file::bytes_of(fields[3], &c.output_after);
            c.status = std::stoi(fields[5]);
            std::istringstream name_words(fields[0]);
            std::string name, range;
            name_words >> name >> range;
            if (kind == "case") {
                t.by_name[name] = c;
                t.order.push_back(name);
                continue;
            }
            // One case for each n of the range, named NAME_n, with n blanks before the input.
            const size_t dots = range.find("..");
            const int first = std::stoi(range.substr(0, dots));
            const int last = std::stoi(range.substr(dots + 2));
            for (int n = first; n <= last; ++n) {
                Case blanks = c;
                blanks.input = std::string(static_cast<size_t>(n), ' ') + c.input;
                const std::string each = name + "_" + std::to_string(n);
                t.by_name[each] = blanks;
                t.order.push_back(each);
            }
        }
        return t;
    }();
    return read;
}

} // namespace

std::vector<std::string> matrix_names() {
    if (table().matrix.empty())
        throw std::runtime_error("tests/cases/square.cases has no matrix line");
    return table().matrix;
}

std::string input_of(const std::string& name) {
    const auto found = table().by_name.find(name);
    if (found == table().by_name.end() || !found->second.input_is_bytes)
        throw std::runtime_error("tests/cases/square.cases has no case " + name + " with bytes");
    return found->second.input;
}

uint16_t site_offset(const std::string& site) {
    const auto found = table().sites.find(site);
    if (found == table().sites.end())
        throw std::runtime_error("tests/cases/square.cases has no site " + site);
    return found->second;
}

std::optional<std::string> digits_of(const std::string& input) {
    for (const std::string& name : table().order) {
        const Case& c = table().by_name.at(name);
        if (!c.input_is_bytes || c.input != input || (c.status != 0 && c.status != 106)) continue;
        if (c.status == 106) return std::nullopt;
        return c.output_after;
    }
    throw std::runtime_error("tests/cases/square.cases has no case with the input \"" + input +
                             "\"");
}

} // namespace case_table
