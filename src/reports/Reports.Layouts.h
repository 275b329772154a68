#pragma once
// The built-in layout documents compiled into the library, by file name.
#include <string>
#include <string_view>

// The document of a built-in layout ("AnaliseAssunto.fr3"); throws when unknown.
std::string_view BuiltInLayout(std::string_view fileName);
