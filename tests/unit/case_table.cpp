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

// A field as the table writes it: b"..." with \xHH, \r, \n, \t, \" and \\ escapes; anything
// else (none, dir) is no bytes.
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
};

const Table& table() {
    static const Table read = [] {
        Table t;
        std::ifstream file = cases_file::open("square.cases");
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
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
            c.input_is_bytes = bytes_of(fields[1], &c.input);
            bytes_of(fields[3], &c.output_after);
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

std::vector<std::string> matrix_inputs() {
    std::vector<std::string> inputs;
    for (const std::string& name : table().matrix)
        inputs.push_back(table().by_name.at(name).input);
    if (inputs.empty()) throw std::runtime_error("tests/cases/square.cases has no matrix line");
    return inputs;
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
