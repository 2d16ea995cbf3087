#include <profiles/jsoncheck.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iterator>
#include <set>
#include <vector>

namespace Profiles {
namespace {

using Json = nlohmann::ordered_json;

// Walks the text for the parser and remembers how far it has read, so that an event (a key) has a place.
class CountingIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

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

std::string LineText(std::string_view text, std::size_t offset)
{
    const Place place = PlaceOf(text, offset);
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// Every event of the parser; refuses a key that its object has already.
class KeyChecker final : public nlohmann::json_sax<Json>
{
public:
    KeyChecker(std::string_view text, const std::size_t& consumed) : m_text(text), m_consumed(consumed) {}

    std::string error;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override
    {
        m_levels.push_back({{}, {}, true});
        return true;
    }
    bool end_object() override
    {
        m_levels.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        m_levels.push_back({{}, "[]", false});
        return true;
    }
    bool end_array() override
    {
        m_levels.pop_back();
        return true;
    }
    bool key(string_t& name) override
    {
        Level& level = m_levels.back();
        level.current = name;
        if (level.keys.insert(name).second)
            return true;
        error = Path() + ": given twice (again on line " + std::to_string(PlaceOf(m_text, m_consumed).line) + ")";
        return false;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& cause) override
    {
        const std::string place = LineText(m_text, position == 0 ? 0 : position - 1);
        if (cause.id == 406) // a number beyond every type
            error = "not JSON: " + place + ": the number " + token + " is too large";
        else
            error = "not JSON: " + Detail(cause.what()).insert(0, place + ": ");
        return false;
    }

private:
    struct Level
    {
        std::set<std::string> keys;
        std::string current;
        bool object;
    };

    std::string Path() const
    {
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

    std::string_view m_text;
    const std::size_t& m_consumed;
    std::vector<Level> m_levels;
};

bool LooksLikeUtf16(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return true;
    return text.size() >= 2 && (byte(0) == 0 || byte(1) == 0);
}

} // namespace

std::string CheckJsonText(std::string_view text)
{
    if (LooksLikeUtf16(text))
        return "the file is UTF-16 (or no text): save it as UTF-8";
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return "not JSON: " + LineText(text, nul) + ": a NUL byte (the file is no text)";
    std::size_t consumed = 0;
    KeyChecker checker(text, consumed);
    const CountingIterator first(text.data(), text.data(), &consumed);
    const CountingIterator last(text.data() + text.size(), text.data(), &consumed);
    if (!Json::sax_parse(first, last, &checker) && checker.error.empty())
        return "not JSON";
    return checker.error;
}

} // namespace Profiles
