/*
 * Fills numbered places in message patterns, in English or through the caller's translate
 * function. A Phrase keeps pattern and parts separate until it is shown, so one phrase serves
 * both. TranslateDetail works on a finished text instead, looking for a portion that has a
 * translation; a result equal to what was asked counts as none.
 */
#include <text/operatortext.h>

#include <vector>

namespace OperatorText {
namespace {

// Goes over the pattern once and does not rescan what it inserts, so a value containing "%1" stays
// as it is. A place is one digit: "%12" is the first value followed by "2". A place without a
// value remains in the text.
std::string FillFrom(std::string_view pattern, const std::vector<std::string>& numbered)
{
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const bool place = pattern[i] == '%' && next >= '1' && next <= '9';
        const auto number = place ? static_cast<std::size_t>(next - '1') : numbered.size();
        if (number < numbered.size()) {
            text += numbered[number];
            ++i;
            continue;
        }
        text += pattern[i];
    }
    return text;
}

// The first part fills %1, the second %2. Only a Word goes through wordText; a plain string is the
// same in every language.
template <typename WordText>
std::vector<std::string> PartsOf(const Phrase& phrase, WordText wordText)
{
    std::vector<std::string> parts;
    for (const auto& part : phrase.parts)
        parts.push_back(std::holds_alternative<Word>(part) ? wordText(std::get<Word>(part)) : std::get<std::string>(part));
    return parts;
}

} // namespace

std::string AsWritten(const char* /*context*/, const char* sourceText)
{
    return sourceText;
}

// Tries the whole text, then the text with its trailing number as a place, then the part before a
// colon; the first that has a translation wins.
std::string TranslateDetail(const Translate& translate, const char* context, const std::string& detail)
{
    const std::string whole = translate(context, detail.c_str());
    if (whole != detail)
        return whole;
    // For "Error 12" this is 6, giving the pattern "Error %1" and the value "12". A text of digits
    // alone gives 0, as npos + 1 wraps round.
    const std::size_t digits = detail.find_last_not_of("0123456789") + 1;
    if (digits != 0 && digits != detail.size()) {
        const std::string pattern = detail.substr(0, digits) + "%1";
        const std::string translated = translate(context, pattern.c_str());
        if (translated != pattern)
            return Fill(translated, {detail.substr(digits)});
    }
    // Only what precedes the first ": " is translated; the rest is appended unchanged.
    const std::size_t colon = detail.find(": ");
    if (colon != std::string::npos) {
        const std::string text = detail.substr(0, colon);
        const std::string translated = translate(context, text.c_str());
        if (translated != text)
            return translated + detail.substr(colon);
    }
    return detail;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string> values)
{
    return FillFrom(pattern, std::vector<std::string>(values));
}

std::string InEnglish(const Phrase& phrase)
{
    return FillFrom(phrase.englishPattern, PartsOf(phrase, [](const Word& word) { return word.english; }));
}

// Words are looked up in the same context as the pattern, and a translated pattern may use the
// places in another order.
std::string InLanguage(const Phrase& phrase, const Translate& translate)
{
    return FillFrom(translate(phrase.context, phrase.pattern),
                    PartsOf(phrase, [&](const Word& word) { return translate(phrase.context, word.source); }));
}

} // namespace OperatorText
