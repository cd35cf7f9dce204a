import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  cleanSearchText,
  isYouTubeAddress,
  readVideoTarget,
  searchAddress,
  SEARCH_TEXT_LIMIT,
  videoSuggestions,
  writeVideoTarget,
  YOUTUBE_HOSTS,
} from './videos';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('the YouTube hosts', () => {
  it("are exactly the hosts the video window's allow-list accepts", () => {
    const source = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../host/lib/core/address_rules.hpp'), 'utf8');
    const list = /YOUTUBE_HOSTS\[\]\s*=\s*\{([^}]*)\}/.exec(source);
    expect(list, 'YOUTUBE_HOSTS in address_rules.hpp').not.toBeNull();
    const hosts = [...list![1]!.matchAll(/"([^"]*)"/g)].map((match) => match[1]);
    expect([...hosts].sort()).toEqual([...YOUTUBE_HOSTS].sort());
  });

  it.each([
    { url: 'https://www.youtube.com/results?search_query=a', ok: true },
    { url: 'https://youtube.com/watch?v=1', ok: true },
    { url: 'https://m.youtube.com/', ok: true },
    { url: 'http://www.youtube.com/results', ok: false },
    { url: 'https://www.youtube.com', ok: false },
    { url: 'https://www.youtube.com.evil.example/', ok: false },
    { url: 'https://music.youtube.com/', ok: false },
    { url: 'https://youtube.com@evil.example/', ok: false },
    { url: 'javascript:alert(1)', ok: false },
  ])('$url is a YouTube address: $ok', ({ url, ok }) => {
    expect(isYouTubeAddress(url)).toBe(ok);
  });
});

describe('cleaning a search text', () => {
  it.each([
    { text: '  아리  칼바람\n강의 ', cleaned: '아리 칼바람 강의' },
    { text: '누누(와) [윌럼프] {x} <b>', cleaned: '누누 와 윌럼프 x b' },
    { text: `"따옴표" 'kai'sa' \`백틱\``, cleaned: '따옴표 kai sa 백틱' },
    { text: 'a&b=c?d#e', cleaned: 'a b c d e' },
    { text: '"\'`()[]{}<>#&?=   ', cleaned: '' },
  ])('$text', ({ text, cleaned }) => {
    expect(cleanSearchText(text)).toBe(cleaned);
    expect(cleanSearchText(cleaned)).toBe(cleaned);
  });

  it('keeps the first 60 units, and the address leaves out a space the cut left at the end', () => {
    const seventy = `${'가'.repeat(59)} ${'나'.repeat(10)}`;
    expect(seventy).toHaveLength(70);
    const cleaned = cleanSearchText(seventy);
    expect(cleaned).toBe(`${'가'.repeat(59)} `);
    expect(cleanSearchText(cleaned)).toBe('가'.repeat(59));
    expect(searchAddress(cleaned)).toBe(`https://www.youtube.com/results?search_query=${encodeURIComponent('가'.repeat(59))}`);
  });

  it('never cuts an emoji in half, and mends halves that came with the text', () => {
    const atCut = `${'a'.repeat(SEARCH_TEXT_LIMIT - 1)}😀b`;
    expect(cleanSearchText(atCut)).toBe('a'.repeat(SEARCH_TEXT_LIMIT - 1));
    expect(() => searchAddress(atCut)).not.toThrow();
    const whole = `${'a'.repeat(SEARCH_TEXT_LIMIT - 2)}😀b`;
    expect(cleanSearchText(whole)).toBe(`${'a'.repeat(SEARCH_TEXT_LIMIT - 2)}😀`);
    expect(cleanSearchText('a\uD83D b \uDE00')).toBe('a\uFFFD b \uFFFD');
    expect(searchAddress('a\uD83D')).toBe('https://www.youtube.com/results?search_query=a%EF%BF%BD');
  });

  it('encodes the text as a URI component, a space as %20', () => {
    expect(searchAddress('아리 매드무비!')).toBe('https://www.youtube.com/results?search_query=%EC%95%84%EB%A6%AC%20%EB%A7%A4%EB%93%9C%EB%AC%B4%EB%B9%84!');
  });
});

describe('video suggestions', () => {
  const champion = (name: string) => ({ id: 'x', key: 'x', name, nameEn: 'X' });

  it.each([
    { champion: null, queries: ['칼바람 강의', '롤 매드무비', '증바람 꿀팁'] },
    { champion: champion('  '), queries: ['칼바람 강의', '롤 매드무비', '증바람 꿀팁'] },
    { champion: champion('아리'), queries: ['아리 칼바람 강의', '아리 매드무비', '증바람 아리'] },
    { champion: champion('누누 & "윌럼프"'), queries: ['누누 윌럼프 칼바람 강의', '누누 윌럼프 매드무비', '증바람 누누 윌럼프'] },
  ])('for $champion.name', ({ champion, queries }) => {
    const suggestions = videoSuggestions(champion);
    expect(suggestions.map((s) => [s.kind, s.label])).toEqual([
      ['lecture', '강의'],
      ['montage', '매드무비'],
      ['mayhem', '증바람 플레이'],
    ]);
    expect(suggestions.map((s) => s.query)).toEqual(queries);
    for (const s of suggestions) expect(s.url).toBe(searchAddress(s.query));
  });
});

describe('where videos open', () => {
  it.each([
    { stored: 'browser', target: 'browser' },
    { stored: 'window', target: 'window' },
    { stored: 'Browser', target: 'window' },
    { stored: '"browser"', target: 'window' },
    { stored: null, target: 'window' },
  ])('stored $stored opens in the $target', ({ stored, target }) => {
    if (stored !== null) localStorage.setItem('neugeut.videoTarget', stored);
    expect(readVideoTarget()).toBe(target);
  });

  it('is stored as the bare word, and storage failures fall back to the window', () => {
    writeVideoTarget('browser');
    expect(localStorage.getItem('neugeut.videoTarget')).toBe('browser');
    const storage = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(readVideoTarget()).toBe('window');
    expect(() => writeVideoTarget('browser')).not.toThrow();
    expect(storage).toHaveBeenCalled();
  });
});
