/*
 * Makes names fit for a one-line message. shownName passes printable names through and leaves the
 * rest to quotedName, which switches between plain quoted parts and $'...' parts for control
 * characters.
 */
#include "files/shown_name.h"

#include <algorithm>
#include <cstdio>

namespace codedemo {

namespace {

bool isControl(char c) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // the cast keeps UTF-8 names readable.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string escaped(char c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        default:
            break;
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
    return octal;
}

}  // namespace

std::string quotedName(std::string_view name) {
    std::string text = "'";
    // While this is false, text already ends in a closing quote, which pop_back may drop and the
    // end need not add. A lone newline gives ''$'\n'.
    bool open = true;  // inside a '...' part
    for (const char c : name) {
        if (isControl(c)) {
            if (open)
                text += "'$'";
            else
                text.pop_back();  // $'\n\t' rather than $'\n'$'\t'
            text += escaped(c) + "'";
            open = false;
            continue;
        }
        if (!open) text += "'";
        open = true;
        // A quote cannot stand inside '...', so the part is closed and reopened around it: it's
        // becomes 'it'\''s'.
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    if (open) text += "'";
    return text;
}

std::string listed(const std::vector<std::string_view>& items, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " " + std::string(last) + " " : ", ";
        text += items[i];
    }
    return text;
}

std::string shownName(std::string_view name) {
    // none_of holds for an empty name, hence the separate test.
    const bool plain = !name.empty() && std::none_of(name.begin(), name.end(), isControl);
    return plain ? std::string(name) : quotedName(name);
}

std::string cannotWrite(const OutputFailure& failure) {
    return "cannot write " + shownName(failure.path) + ": " + failure.reason;
}

}  // namespace codedemo
