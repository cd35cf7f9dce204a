import { describe, expect, it } from 'vitest';
import { toNewsItem } from './marketData';
import { newsMetaLine, relativeTime } from './news';

const NOW = new Date('2025-03-15T12:00:00.000Z');
const ago = (seconds: number) => new Date(NOW.getTime() - seconds * 1000).toISOString();

describe('relativeTime', () => {
  it.each([
    [ago(20), '방금'],
    [ago(29), '방금'],
    [ago(40), '1분 전'],
    [ago(59 * 60 + 29), '59분 전'],
    [ago(59 * 60 + 31), '1시간 전'],
    [ago(90 * 60), '2시간 전'],
    [ago(23 * 3600 + 40 * 60), '24시간 전'],
    [ago(36 * 3600), '2일 전'],
    // A clock a little behind the service's: published "in the future" reads as just now.
    [ago(-120), '방금'],
    [null, ''],
    ['not a time', ''],
  ])('%s reads %j', (time, text) => {
    expect(relativeTime(time, NOW)).toBe(text);
  });
});

describe('the item line', () => {
  it.each([
    [{ source: 'Reuters', published_at: ago(300) }, 'Reuters · 5분 전'],
    [{ source: null, published_at: ago(300) }, '5분 전'],
    [{ source: 'Reuters', published_at: null }, 'Reuters'],
    [{ source: null, published_at: null }, ''],
  ])('%j', (item, line) => {
    expect(newsMetaLine(item, NOW)).toBe(line);
  });

  it('reads rows of the shape the card can show', () => {
    const row = {
      id: 4,
      instrument_id: 2,
      title: 'Ethereum upgrade date set',
      summary: '',
      source: 'Decrypt',
      url: 'https://news.example.com/4',
      image: null,
      published_at: 'soon',
      importance: 'high',
      event: null,
    };
    expect(toNewsItem(row)).toEqual({ ...row, id: '4', instrument_id: '2', summary: null, published_at: null });
    expect(toNewsItem({ ...row, url: null })).toBeNull();
  });
});
