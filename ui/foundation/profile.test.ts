import { describe, expect, it } from 'vitest';
import { honorificLabel, vocativeOf, withTopic } from './profile';

describe('vocativeOf', () => {
  it.each([
    ['민수', '민수야'], // no final consonant
    ['지민', '지민아'], // final consonant
    ['Alex', 'Alex,'], // Latin letter
    ['가', '가야'], // first syllable of the block
    ['힣', '힣아'], // last syllable of the block
    ['ㄱ', 'ㄱ,'], // a lone consonant letter is not a syllable
    ['민수2', '민수2,'],
    ['별😀', '별😀,'], // an emoji is one character, not two halves
  ])('%s → %s', (nickname, expected) => {
    expect(vocativeOf(nickname)).toBe(expected);
  });
});

describe('withTopic', () => {
  it.each([
    ['환율', '환율은'],
    ['현재가·차트', '현재가·차트는'],
    ['OP.GG', 'OP.GG는'], // no syllable at the end: 는, as a reader says the letters
  ])('%s → %s', (word, expected) => {
    expect(withTopic(word)).toBe(expected);
  });
});

describe('honorificLabel', () => {
  it.each([
    [{ honorific: 'hyung' as const }, '느긋이형'],
    [{ honorific: 'oppa' as const }, '느긋이오빠'],
    [{ honorific: 'none' as const }, '느긋이'],
    [{ honorific: null }, '느긋이'],
    [null, '느긋이'],
  ])('%j → %s', (profile, expected) => {
    expect(honorificLabel(profile)).toBe(expected);
  });

  it('treats an honorific it does not know, even an inherited property name, as none', () => {
    expect(honorificLabel({ honorific: 'constructor' as never })).toBe('느긋이');
  });
});
