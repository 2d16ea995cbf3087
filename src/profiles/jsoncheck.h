#pragma once
// What a JSON parser lets pass and a profile must not: a key given twice in one object (the parser keeps
// one and drops the other without a word), a NUL byte (where the parser stops reading, so that whatever
// follows is never looked at), UTF-16 text. Syntax errors and numbers too large for any type are named
// by their line and column here too, in words.

#include <text/operatortext.h>

#include <optional>
#include <string_view>

namespace Profiles {

// Nothing when `text` is one JSON document in UTF-8 with no key twice in any object; otherwise why not.
std::optional<OperatorText::Phrase> CheckJsonText(std::string_view text);

} // namespace Profiles
