/*
 * Checks JSON text by running nlohmann's event parser over it without building a document.
 * CheckJsonText turns away UTF-16 and NUL bytes first, then parses through a pair of
 * CountingIterators, which write how far they have read into a counter that KeyChecker looks at
 * when it needs a place. KeyChecker keeps a stack of the open objects and arrays; the first fault
 * fills its error, and returning false ends the parse.
 */
#include <profiles/jsoncheck.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iterator>
#include <set>
#include <vector>

namespace Profiles {
namespace {

using Json = nlohmann::ordered_json;
using OperatorText::Phrase;
using OperatorText::Word;

// Walks the text for the parser and remembers how far it has read, so that an event (a key) has a place.
class CountingIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The counter is held by pointer, so copies of the iterator all report to the same one.
    CountingIterator(const char* at, const char* begin, std::size_t* consumed)
        : m_at(at), m_begin(begin), m_consumed(consumed)
    {
    }
    reference operator*() const { return *m_at; }
    CountingIterator& operator++()
    {
        ++m_at;
        *m_consumed = static_cast<std::size_t>(m_at - m_begin);
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return m_at == other.m_at; }
    bool operator!=(const CountingIterator& other) const { return m_at != other.m_at; }

private:
    const char* m_at;
    const char* m_begin;
    std::size_t* m_consumed;
};

struct Place
{
    std::size_t line = 1;
    std::size_t column = 1;
};

Place PlaceOf(std::string_view text, std::size_t offset)
{
    Place place;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++place.line;
            place.column = 1;
        } else {
            ++place.column;
        }
    }
    return place;
}

// "not JSON: line 3, column 7: " and what is wrong there: a phrase whose first two parts are the place.
Phrase NotJson(std::string_view text, std::size_t offset, const char* pattern, const char* englishPattern,
               std::vector<std::variant<std::string, Word>> more = {})
{
    const Place place = PlaceOf(text, offset);
    Phrase phrase{"Profiles", pattern, englishPattern, {std::to_string(place.line), std::to_string(place.column)}};
    phrase.parts.insert(phrase.parts.end(), more.begin(), more.end());
    return phrase;
}

// Every event of the parser; refuses a key that its object has already.
class KeyChecker final : public nlohmann::json_sax<Json>
{
public:
    KeyChecker(std::string_view text, const std::size_t& consumed) : m_text(text), m_consumed(consumed) {}

    std::optional<Phrase> error;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override
    {
        m_levels.push_back({{}, {}, true});
        return true;
    }
    bool end_object() override
    {
        // Popped before Value(), which takes an empty stack for the end of the document.
        m_levels.pop_back();
        return Value();
    }
    bool start_array(std::size_t) override
    {
        m_levels.push_back({{}, "[]", false});
        return true;
    }
    bool end_array() override
    {
        m_levels.pop_back();
        return Value();
    }
    bool key(string_t& name) override
    {
        Level& level = m_levels.back();
        level.current = name;
        if (level.keys.insert(name).second)
            return true;
        // The parser has just read the closing quote, and a JSON string holds no raw line break,
        // so the count lies on the second key's line.
        error = Phrase{"Profiles", KT540_TRANSLATE_NOOP("Profiles", "%1: 重复给出 (第 %2 行再次给出)"),
                       "%1: given twice (again on line %2)", {Path(), std::to_string(PlaceOf(m_text, m_consumed).line)}};
        return false;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& cause) override
    {
        // The position counts the characters read, so the last one sits one lower; 0 must not wrap
        // around.
        const std::size_t at = position == 0 ? 0 : position - 1;
        if (cause.id == 406) { // a number beyond every type
            error = NotJson(m_text, at, KT540_TRANSLATE_NOOP("Profiles", "不是 JSON: 第 %1 行第 %2 列: 数字 %3 太大"),
                            "not JSON: line %1, column %2: the number %3 is too large", {token});
            return false;
        }
        // kt540ctl gives the parser's own words; the window says which fault it is in its language.
        const Word fault = m_done ? Word{KT540_TRANSLATE_NOOP("Profiles", "文档之后还有内容"), "bytes after the document"}
                                  : Word{KT540_TRANSLATE_NOOP("Profiles", "语法错误"), "a syntax error"};
        // Both patterns draw on one list of parts: %3 is the parser's wording, used in English,
        // and %4 the fault word, used in Chinese. Their order here must stay.
        error = NotJson(m_text, at, KT540_TRANSLATE_NOOP("Profiles", "不是 JSON: 第 %1 行第 %2 列: %4"),
                        "not JSON: line %1, column %2: %3", {Detail(cause.what()), fault});
        return false;
    }

private:
    // One open object or array. For an object, current is the key being read; for an array it
    // stays "[]" and keys stays empty.
    struct Level
    {
        std::set<std::string> keys;
        std::string current;
        bool object;
    };

    std::string Path() const
    {
        // For {"ports":[{"a":1,"a":2}]} the levels hold "ports", "[]" and "a", which gives
        // "ports[].a": a dot comes only before an object's key, and not at the start.
        std::string path;
        for (const Level& level : m_levels)
            path += (path.empty() || !level.object ? "" : ".") + level.current;
        return path;
    }

    // "[json.exception.parse_error.101] parse error at line 2, column 31: syntax error ..." to what follows
    // the place, which this checker names itself.
    static std::string Detail(const std::string& what)
    {
        const auto colon = what.find(": ", what.find("column"));
        return colon == std::string::npos ? what : what.substr(colon + 2);
    }

    // A value has ended; when it is the document, whatever follows is too much.
    bool Value()
    {
        // In "{} x" end_object empties the stack and this turns true, so parse_error speaks of
        // bytes after the document; in "[1 x" a level is still open, and it is a syntax error.
        m_done = m_levels.empty();
        return true;
    }

    std::string_view m_text;
    const std::size_t& m_consumed;
    std::vector<Level> m_levels;
    bool m_done = false; // the document has ended
};

bool LooksLikeUtf16(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return true;
    // JSON starts with an ASCII character, which UTF-16 stores with a zero byte: a brace is 7B 00
    // or 00 7B.
    return text.size() >= 2 && (byte(0) == 0 || byte(1) == 0);
}

} // namespace

std::optional<Phrase> CheckJsonText(std::string_view text)
{
    // Comes before the NUL search, which would otherwise report such a file as holding a NUL byte.
    if (LooksLikeUtf16(text))
        return Phrase{"Profiles", KT540_TRANSLATE_NOOP("Profiles", "文件是 UTF-16 编码 (或不是文本): 请存为 UTF-8"),
                      "the file is UTF-16 (or no text): save it as UTF-8", {}};
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return NotJson(text, nul, KT540_TRANSLATE_NOOP("Profiles", "不是 JSON: 第 %1 行第 %2 列: 空字节 (文件不是文本)"),
                       "not JSON: line %1, column %2: a NUL byte (the file is no text)");
    std::size_t consumed = 0;
    KeyChecker checker(text, consumed);
    const CountingIterator first(text.data(), text.data(), &consumed);
    const CountingIterator last(text.data() + text.size(), text.data(), &consumed);
    // Covers a failed parse for which the checker left no error; after a full parse the error is
    // empty.
    if (!Json::sax_parse(first, last, &checker) && !checker.error)
        return Phrase{"Profiles", KT540_TRANSLATE_NOOP("Profiles", "不是 JSON"), "not JSON", {}};
    return checker.error;
}

} // namespace Profiles
