#pragma once

// Small facts about Korean text that the assistant needs: UTF-8 code points, the particle that follows a
// word (을/를 depends on whether the word ends in a final consonant), and cutting a reply into pieces
// that never split a character.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);
std::string encode_utf8(char32_t c);

// Number of code points.
std::size_t text_length(std::string_view text);
// At most max code points, with "…" in place of what was cut.
std::string shorten(std::string_view text, std::size_t max);
// White space trimmed at both ends and every inner run of white space made one space.
std::string tidy(std::string_view text);
std::string lower_ascii(std::string_view text);
// Lower-cased ASCII with every space removed, for comparing titles and memos loosely.
std::string squeezed(std::string_view text);

bool is_hangul_syllable(char32_t c);
bool is_space(char32_t c);

// Pairs of particles: the first follows a final consonant, the second a vowel.
enum class Particle {
    Object,   // 을/를
    Subject,  // 이/가
    Topic,    // 은/는
    With,     // 과/와
    Toward,   // 으로/로 (로 also after ㄹ)
    Vocative, // 아/야
    Copula,   // 이야/야
};

// The word followed by the particle that fits its last sound.
std::string with_particle(std::string_view word, Particle particle);

// Splits text into pieces of at most size code points, preferring to end a piece after a space.
std::vector<std::string> split_pieces(std::string_view text, std::size_t size);

} // namespace neugeut::service::functions
