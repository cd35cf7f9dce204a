/*
 * Decodes UTF-8 into code points, works on those and encodes the result again, so cuts and
 * particle choices fall on whole characters. Malformed bytes become U+FFFD instead of an error,
 * and the functions built on the decoder carry on with that. The particle is chosen from the
 * word's last readable sound. Lower-casing, squeezing and counting work on the bytes directly,
 * which is possible because ASCII values do not occur inside a multi-byte sequence.
 */
#include "functions/korean.hpp"

namespace neugeut::service::functions {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Rieul is apart from Consonant because 로 follows it where 으로 follows the other consonants; the
// remaining particle pairs treat the two alike.
enum class Ending { None, Consonant, Rieul };

// How the last sounding character of the word ends: digits are read the Korean way (일, 삼, 육…), and
// Latin letters by the usual reading of their last letter.
Ending ending_of(std::string_view word) {
    std::u32string text = decode_utf8(word);
    // Walks back from the end past characters without a reading here, such as brackets and
    // punctuation: "서울)" is judged by 울. A word with nothing readable counts as ending in a vowel.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        char32_t c = *it;
        if (is_hangul_syllable(c)) {
            // Hangul syllables come in runs of 28 that differ only in their final consonant; the
            // first has none and the ninth has ㄹ. 울 is U+C6B8, which lies 6840 after U+AC00, and
            // 6840 % 28 is 8, so it gives Rieul.
            unsigned final = (c - 0xAC00) % 28;
            if (final == 0)
                return Ending::None;
            return final == 8 ? Ending::Rieul : Ending::Consonant;
        }
        if (c >= '0' && c <= '9') {
            switch (c) {
            // 일, 칠 and 팔 end in ㄹ, 영, 삼 and 육 in another consonant, and the remaining digits in a
            // vowel.
            case '1':
            case '7':
            case '8':
                return Ending::Rieul;
            case '0':
            case '3':
            case '6':
                return Ending::Consonant;
            default:
                return Ending::None;
            }
        }
        char32_t lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
        if (lower >= 'a' && lower <= 'z') {
            if (lower == 'l')
                return Ending::Rieul;
            // The letter names 엠 and 엔 end in a consonant, as 엘 above ends in ㄹ; the other letters
            // are treated as vowel endings.
            return lower == 'm' || lower == 'n' ? Ending::Consonant : Ending::None;
        }
    }
    return Ending::None;
}

} // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte tell how many continuation bytes follow; -1 marks a byte
        // that cannot start a sequence.
        int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
        // Also catches a sequence cut off by the end of the text, before the loop below could read
        // past it. Each leftover byte gives its own replacement: 한 without its last byte decodes
        // to two.
        if (extra < 0 || (extra > 0 && i + extra >= text.size())) {
            out.push_back(REPLACEMENT);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(REPLACEMENT);
            // Moves on by one byte only, so the byte that broke the sequence is looked at again
            // and a valid character there is not lost.
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

std::string encode_utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : text)
        out += encode_utf8(c);
    return out;
}

std::size_t text_length(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string shorten(std::string_view text, std::size_t max) {
    std::u32string decoded = decode_utf8(text);
    if (decoded.size() <= max)
        return std::string(text);
    // One place is kept for the "…": "가나다라" with max 3 becomes "가나…". Spaces left at the cut are
    // dropped, so the result can be shorter than max.
    std::u32string cut = decoded.substr(0, max > 0 ? max - 1 : 0);
    while (!cut.empty() && is_space(cut.back()))
        cut.pop_back();
    return encode_utf8(cut) + "…";
}

std::string squeezed(std::string_view text) {
    std::string out;
    for (char c : lower_ascii(text))
        if (c != ' ')
            out += c;
    return out;
}

bool is_hangul_syllable(char32_t c) {
    return c >= 0xAC00 && c <= 0xD7A3;
}

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x3000 ||
           c == 0xA0;
}

std::string tidy(std::string_view text) {
    std::u32string out;
    bool pending_space = false;
    for (char32_t c : decode_utf8(text)) {
        if (is_space(c)) {
            // A space is only remembered here and written when another character follows, which
            // drops trailing space; with nothing written yet it is forgotten, which drops leading
            // space.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space)
            out.push_back(' ');
        pending_space = false;
        out.push_back(c);
    }
    return encode_utf8(out);
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

std::string with_particle(std::string_view word, Particle particle) {
    // For example 부산 takes 으로 but 서울 takes 로, while both take 을 as the object.
    Ending ending = ending_of(word);
    bool consonant = ending != Ending::None;
    const char* suffix = "";
    switch (particle) {
    case Particle::Object:
        suffix = consonant ? "을" : "를";
        break;
    case Particle::Subject:
        suffix = consonant ? "이" : "가";
        break;
    case Particle::Topic:
        suffix = consonant ? "은" : "는";
        break;
    case Particle::With:
        suffix = consonant ? "과" : "와";
        break;
    case Particle::Toward:
        suffix = ending == Ending::Consonant ? "으로" : "로";
        break;
    case Particle::Vocative:
        suffix = consonant ? "아" : "야";
        break;
    case Particle::Copula:
        suffix = consonant ? "이야" : "야";
        break;
    }
    return std::string(word) + suffix;
}

std::vector<std::string> split_pieces(std::string_view text, std::size_t size) {
    std::vector<std::string> pieces;
    // A size of zero would leave start where it is and the loop would not end.
    if (size == 0)
        size = 1;
    std::u32string decoded = decode_utf8(text);
    std::size_t start = 0;
    while (start < decoded.size()) {
        std::size_t end = std::min(decoded.size(), start + size);
        // End after the last space of the piece when there is one, so words arrive whole more often.
        if (end < decoded.size()) {
            // Stops short of the first character, so a piece is not cut down to a lone leading
            // space. "ab cd ef" with size 4 gives "ab ", "cd " and "ef"; the spaces stay, so
            // joining the pieces restores the text.
            for (std::size_t k = end; k > start + 1; --k)
                if (is_space(decoded[k - 1])) {
                    end = k;
                    break;
                }
        }
        pieces.push_back(encode_utf8(std::u32string_view(decoded).substr(start, end - start)));
        start = end;
    }
    return pieces;
}

} // namespace neugeut::service::functions
