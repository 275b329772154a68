#include "platform/report/Markup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/base/Text.h"

namespace report {
namespace {

using corvexa::Lower;

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void AppendEscapedMarkup(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
}

bool ParseColourSpec(std::string_view spec, Color& colour) {
    while (!spec.empty() && (spec.front() == '"' || spec.front() == '\'' || spec.front() == ' ')) spec.remove_prefix(1);
    while (!spec.empty() && (spec.back() == '"' || spec.back() == '\'' || spec.back() == ' ')) spec.remove_suffix(1);
    if (spec.size() == 7 && spec[0] == '#' && std::all_of(spec.begin() + 1, spec.end(), IsHexDigit)) {
        const unsigned long rgb = std::stoul(std::string(spec.substr(1)), nullptr, 16);
        colour = static_cast<Color>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
        return true;
    }
    static const std::pair<const char*, Color> kNames[] = {
        {"clblack", 0x000000}, {"clwhite", 0xFFFFFF}, {"clred", 0x0000FF},    {"clgreen", 0x008000},
        {"clblue", 0xFF0000},  {"clgray", 0x808080},  {"clgrey", 0x808080},   {"clsilver", 0xC0C0C0},
        {"clnavy", 0x800000},  {"clmaroon", 0x000080}, {"clyellow", 0x00FFFF}};
    const std::string lower = Lower(spec);
    for (const auto& [name, value] : kNames)
        if (lower == name) {
            colour = value;
            return true;
        }
    if (!spec.empty() && spec.size() < 10 && std::all_of(spec.begin(), spec.end(), IsDigit)) {
        colour = static_cast<Color>(std::stoul(std::string(spec)) & 0xFFFFFF);
        return true;
    }
    return false;
}

std::string ColourHex(Color colour) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return buffer;
}

std::string HtmlToMarkup(std::string_view text) {
    std::string out;
    std::vector<std::string> open;  // closing tags in the order to emit
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '<') {
            if (c == '&') {
                // Keep entities that are already well formed.
                std::size_t semi = text.find(';', i);
                std::string_view entity = semi == std::string_view::npos ? std::string_view() : text.substr(i, semi - i + 1);
                if (entity == "&amp;" || entity == "&lt;" || entity == "&gt;" || entity == "&quot;" || entity == "&nbsp;") {
                    out += entity == "&nbsp;" ? std::string_view("\xC2\xA0") : entity;
                    i = semi + 1;
                    continue;
                }
                out += "&amp;";
            } else if (c == '>') {
                out += "&gt;";
            } else {
                out.push_back(c);
            }
            ++i;
            continue;
        }
        std::size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            out += "&lt;";
            ++i;
            continue;
        }
        std::string tag = Lower(text.substr(i + 1, close - i - 1));
        std::string name = tag.substr(0, tag.find(' '));
        bool handled = true;
        if (name == "b" || name == "i" || name == "u" || name == "s" || name == "sub" || name == "sup") {
            out += "<" + name + ">";
            open.push_back(name);
        } else if (name == "/b" || name == "/i" || name == "/u" || name == "/s" || name == "/sub" || name == "/sup" || name == "/font") {
            std::string want = name.substr(1) == "font" ? "span" : name.substr(1);
            auto it = std::find(open.rbegin(), open.rend(), want);
            if (it == open.rend()) {
                handled = false;
            } else {
                // Close everything opened after it too, to keep markup well nested.
                std::size_t keep = static_cast<std::size_t>(open.rend() - it) - 1;
                while (open.size() > keep) {
                    out += "</" + open.back() + ">";
                    open.pop_back();
                }
            }
        } else if (name == "br" || name == "br/") {
            out += "\n";
        } else if (name == "font") {
            std::string_view attrs = std::string_view(text).substr(i + 1 + 4, close - i - 5);
            std::size_t colourAt = Lower(attrs).find("color");
            std::string span = "<span";
            if (colourAt != std::string::npos) {
                std::size_t eq = attrs.find('=', colourAt);
                if (eq != std::string_view::npos) {
                    std::size_t start = eq + 1;
                    while (start < attrs.size() && attrs[start] == ' ') ++start;
                    std::size_t end = start;
                    if (end < attrs.size() && (attrs[end] == '"' || attrs[end] == '\'')) {
                        end = attrs.find(attrs[start], start + 1);
                        if (end == std::string_view::npos) end = attrs.size();
                        else ++end;
                    } else {
                        while (end < attrs.size() && attrs[end] != ' ') ++end;
                    }
                    Color colour;
                    if (ParseColourSpec(attrs.substr(start, end - start), colour))
                        span += " foreground=\"" + ColourHex(colour) + "\"";
                }
            }
            out += span + ">";
            open.push_back("span");
        } else {
            handled = false;
        }
        if (!handled) {
            AppendEscapedMarkup(out, text.substr(i, close - i + 1));
        }
        i = close + 1;
    }
    while (!open.empty()) {
        out += "</" + open.back() + ">";
        open.pop_back();
    }
    return out;
}

}  // namespace report
