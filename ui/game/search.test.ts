import { describe, expect, it } from 'vitest';
import { initials, isInitials, searchKey } from './search';

describe('search key and initials', () => {
  it.each([
    { text: '이즈리얼', key: '이즈리얼', initials: 'ㅇㅈㄹㅇ' },
    { text: 'Miss Fortune', key: 'missfortune', initials: 'missfortune' },
    { text: "Kai'Sa", key: 'kaisa', initials: 'kaisa' },
    { text: 'Dr. Mundo', key: 'drmundo', initials: 'drmundo' },
    { text: '누누와 윌럼프', key: '누누와윌럼프', initials: 'ㄴㄴㅇㅇㄹㅍ' },
    { text: '자르반 4세', key: '자르반4세', initials: 'ㅈㄹㅂ4ㅅ' },
    // Compatibility consonants stay, doubled and clustered ones included; vowels alone go.
    { text: 'ㅇㅈㄹ', key: 'ㅇㅈㄹ', initials: 'ㅇㅈㄹ' },
    { text: 'ㄲㄳㅎ', key: 'ㄲㄳㅎ', initials: 'ㄲㄳㅎ' },
    { text: 'ㅏㅣ가', key: '가', initials: 'ㄱ' },
    // The first and last syllables of the block, and the consonants with doubled leads.
    { text: '가힣', key: '가힣', initials: 'ㄱㅎ' },
    { text: '뽀삐 쓰레쉬', key: '뽀삐쓰레쉬', initials: 'ㅃㅃㅆㄹㅅ' },
    // Punctuation, full-width letters and emoji are not part of any key.
    { text: '「!?」 Ａ 😀 -_', key: '', initials: '' },
    { text: '', key: '', initials: '' },
  ])('$text', ({ text, key, initials: expected }) => {
    expect(searchKey(text)).toBe(key);
    expect(initials(text)).toBe(expected);
  });

  it.each([
    { key: 'ㅇㅈㄹ', initials: true },
    { key: 'ㅎ', initials: true },
    { key: 'ㅇ지', initials: false },
    { key: 'ab', initials: false },
    { key: '', initials: false },
  ])('$key is made of initials: $initials', ({ key, initials: expected }) => {
    expect(isInitials(key)).toBe(expected);
  });
});
