// The wire's UTF-8 and the objects' UTF-16; the layer has its own
// conversion because it links nothing of the client.
#pragma once

#include <string>

namespace AIMCC {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

} // namespace AIMCC
