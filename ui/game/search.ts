// The search key and the initials every search of the game screens compares: champion names in the
// picker, augment names and effects, item names. Korean users type names without spaces, in either
// language, or only the leading consonants (ㅇㅈㄹ for 이즈리얼), so all of those must land on the
// same key.

const SYLLABLE_FIRST = 0xac00;
const SYLLABLE_LAST = 0xd7a3;
const CONSONANT_FIRST = 0x3131; // ㄱ
const CONSONANT_LAST = 0x314e; // ㅎ
// Syllables are laid out as leading consonant × 21 vowels × 28 trailing consonants.
const SYLLABLES_PER_LEADING = 21 * 28;
const LEADING = 'ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ';

function kept(code: number): boolean {
  return (
    (code >= 0x30 && code <= 0x39) ||
    (code >= 0x61 && code <= 0x7a) ||
    (code >= SYLLABLE_FIRST && code <= SYLLABLE_LAST) ||
    (code >= CONSONANT_FIRST && code <= CONSONANT_LAST)
  );
}

/**
 * Lower-cased, keeping only ASCII digits and letters, complete Hangul syllables and Hangul consonant
 * letters: spaces, punctuation and vowels written alone disappear.
 */
export function searchKey(text: string): string {
  const lower = text.toLowerCase();
  let key = '';
  let start = 0;
  // Copies runs of kept characters at once; most names are one run.
  for (let i = 0; i < lower.length; i++) {
    if (kept(lower.charCodeAt(i))) continue;
    if (i > start) key += lower.slice(start, i);
    start = i + 1;
  }
  return start === 0 ? lower : key + lower.slice(start);
}

/** The search key with every syllable replaced by its leading consonant; other characters stay. */
export function initials(text: string): string {
  const key = searchKey(text);
  let out = '';
  for (let i = 0; i < key.length; i++) {
    const code = key.charCodeAt(i);
    out +=
      code >= SYLLABLE_FIRST && code <= SYLLABLE_LAST
        ? LEADING[Math.floor((code - SYLLABLE_FIRST) / SYLLABLES_PER_LEADING)]
        : key[i];
  }
  return out;
}

/** True when a search key is made of consonant letters only: the user typed initials. */
export function isInitials(key: string): boolean {
  if (key.length === 0) return false;
  for (let i = 0; i < key.length; i++) {
    const code = key.charCodeAt(i);
    if (code < CONSONANT_FIRST || code > CONSONANT_LAST) return false;
  }
  return true;
}
