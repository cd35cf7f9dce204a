import { describe, expect, it } from 'vitest';
import { toWebtoon } from './webtoonData';
import type { Webtoon } from './webtoons';

// Rows come from the network: what the page cannot show is dropped, not drawn half-broken.
describe('rows read from the service', () => {
  const webtoon: Webtoon = { id: 'w1', title: '화산귀환', days: ['wed', 'sun'], platform: 'naver', url: 'https://comic.naver.com', status: 'reading' };

  it.each<[string, Record<string, unknown>, Webtoon | null]>([
    ['a whole row', {}, webtoon],
    ['days out of order, unknown ones among them', { days: ['sun', 'holiday', 'wed'] }, webtoon],
    ['no days at all', { days: null }, { ...webtoon, days: [] }],
    ['an unknown platform', { platform: 'lezhin' }, { ...webtoon, platform: 'other' }],
    ['an empty address', { url: '' }, { ...webtoon, url: null }],
    ['a numeric id', { id: 7 }, { ...webtoon, id: '7' }],
    ['an unknown status', { status: 'dropped' }, null],
    ['no title', { title: null }, null],
    ['no id', { id: undefined }, null],
  ])('%s', (_, change, expected) => {
    expect(toWebtoon({ ...webtoon, ...change })).toEqual(expected);
  });
});
