#pragma once
// A minimal compound file (the container of Excel 97-2003 workbooks): one
// root storage holding one stream.
#include <string>

namespace report::compoundfile {

// The container bytes holding `stream` under `name` (at most 31 characters,
// ASCII). Streams shorter than 4096 bytes are padded with zeros to that size
// so that the container needs no mini stream; readers stop at the data's own end.
std::string WriteSingleStream(const std::string& name, std::string stream);

}  // namespace report::compoundfile
