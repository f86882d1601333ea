#include "app/query_arguments.h"

#include <algorithm>
#include <stdexcept>

#include "files/shown_name.h"

namespace codedemo {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form encoding, as browsers write it: '+' is a blank, %XX a byte; a broken
// escape stands for itself.
std::string decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The fragment's parameters are named in the table with their '#'.
constexpr char kFragment = '#';

const OptionRow* pageRow(std::string_view parameter) {
    const auto rows = optionTable();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) {
        return !r.pageParameter.empty() && r.pageParameter == parameter;
    });
    return row == rows.end() ? nullptr : &*row;
}

// What the refusal of a parameter the page has no use for offers instead.
std::string pageParameters() {
    std::vector<std::string_view> names;
    for (const OptionRow& row : optionTable())
        if (!row.pageParameter.empty() && row.pageParameter.front() != kFragment)
            names.push_back(row.pageParameter);
    return listed(names, "and");
}

// Each item of a query or a fragment (name or name=value, '&' between) as
// the option its row names, or with no row as `unknown` takes it.
template <typename Unknown>
std::vector<std::string> itemArguments(std::string_view items, std::string_view prefix,
                                       Unknown unknown) {
    std::vector<std::string> args;
    while (!items.empty()) {
        const std::size_t amp = items.find('&');
        const std::string_view item = items.substr(0, amp);
        items = amp == std::string_view::npos ? std::string_view{} : items.substr(amp + 1);
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        const std::string name = decode(item.substr(0, eq));
        const OptionRow* row = pageRow(std::string(prefix) + name);
        if (row == nullptr) {
            unknown(name);
            continue;
        }
        // A value is handed on as given, even to a flag, so that the parser
        // judges it as it would on the command line.
        std::string arg(row->name);
        if (eq != std::string_view::npos) {
            arg += '=';
            arg += decode(item.substr(eq + 1));
        }
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace

std::vector<std::string> queryArguments(std::string_view query) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    return itemArguments(query, "", [](const std::string& name) {
        throw std::invalid_argument("the page takes no parameter " + quotedName(name) +
                                    " (it takes " + pageParameters() + ")");
    });
}

std::vector<std::string> fragmentArguments(std::string_view fragment) {
    if (!fragment.empty() && fragment.front() == kFragment) fragment.remove_prefix(1);
    return itemArguments(fragment, std::string_view(&kFragment, 1), [](const std::string&) {});
}

ParseOutcome parsePageAddress(std::string_view query, std::string_view fragment) {
    std::vector<std::string> args = queryArguments(query);
    for (std::string& arg : fragmentArguments(fragment)) args.push_back(std::move(arg));
    return parseCommandLine(args, CommandSource::page);
}

}  // namespace codedemo
