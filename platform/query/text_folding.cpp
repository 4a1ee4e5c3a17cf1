// Folding through ICU, run by run: ICU would replace an invalid byte with
// U+FFFD, which would make unlike texts equal, so those bytes are copied
// around it. ASCII, most of a music collection's names, takes a path of
// its own that gives what ICU gives for it.
#include "platform/query/text_folding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/query/characters.h"

namespace query {

namespace {

bool isAscii(std::string_view run)
{
    for (char c : run) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

void appendFoldedAscii(std::string_view run, std::string* folded)
{
    size_t start = folded->size();
    folded->append(run);
    for (size_t i = start; i < folded->size(); i++) {
        char c = (*folded)[i];
        if (c >= 'A' && c <= 'Z')
            (*folded)[i] = static_cast<char>(c - 'A' + 'a');
    }
}

// The canonical decomposition ICU keeps for the process; null only when
// its data is missing, and then texts are folded without it.
const icu::Normalizer2* decomposition()
{
    static const icu::Normalizer2* const instance = [] {
        UErrorCode error = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(error);
        return U_SUCCESS(error) ? nfd : nullptr;
    }();
    return instance;
}

icu::UnicodeString decomposed(const icu::UnicodeString& text)
{
    const icu::Normalizer2* nfd = decomposition();
    if (nfd == nullptr)
        return text;
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeString result = nfd->normalize(text, error);
    return U_SUCCESS(error) ? result : text;
}

// `run` is valid UTF-8.
void appendFoldedUnicode(std::string_view run, std::string* folded)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(run.data(), static_cast<int32_t>(run.size())));
    text = decomposed(decomposed(text).foldCase(U_FOLD_CASE_DEFAULT));
    icu::UnicodeString kept;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
    }
    kept.toUTF8String(*folded);
}

void appendFoldedRun(std::string_view run, std::string* folded)
{
    if (isAscii(run))
        appendFoldedAscii(run, folded);
    else
        appendFoldedUnicode(run, folded);
}

}  // namespace

std::string foldText(std::string_view text)
{
    std::string folded;
    foldText(text, &folded);
    return folded;
}

void foldText(std::string_view text, std::string* folded)
{
    folded->clear();
    if (isAscii(text)) {
        appendFoldedAscii(text, folded);
        return;
    }
    size_t runStart = 0;
    size_t offset = 0;
    while (offset < text.size()) {
        character c = characterAt(text, offset);
        if (c.codePoint < kByteCharacter) {
            offset += c.length;
            continue;
        }
        appendFoldedRun(text.substr(runStart, offset - runStart), folded);
        folded->push_back(text[offset]);
        offset += c.length;
        runStart = offset;
    }
    appendFoldedRun(text.substr(runStart), folded);
}

}  // namespace query
