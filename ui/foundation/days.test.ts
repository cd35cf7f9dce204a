import { describe, expect, it } from 'vitest';
import { addDays, dayKeyOf, weekdayOf } from './days';

describe('dayKeyOf', () => {
  it.each([
    { instant: '2024-12-31T15:30:00Z', zone: 'Asia/Seoul', key: '2025-01-01' },
    { instant: '2024-12-31T14:59:59Z', zone: 'Asia/Seoul', key: '2024-12-31' },
    { instant: '2024-12-31T15:30:00Z', zone: 'America/New_York', key: '2024-12-31' },
    { instant: '2024-03-10T06:59:00Z', zone: 'America/Los_Angeles', key: '2024-03-09' },
    { instant: '2024-03-10T08:00:00Z', zone: 'America/Los_Angeles', key: '2024-03-10' },
    { instant: '0999-06-01T12:00:00Z', zone: 'UTC', key: '0999-06-01' },
  ])('$instant in $zone is $key', ({ instant, zone, key }) => {
    expect(dayKeyOf(instant, zone)).toBe(key);
    expect(dayKeyOf(new Date(instant), zone)).toBe(key);
  });

  it('uses Asia/Seoul when no zone is given', () => {
    expect(dayKeyOf(Date.parse('2024-12-31T15:30:00Z'))).toBe('2025-01-01');
  });

  it('rejects an instant that is not a time', () => {
    expect(() => dayKeyOf('어제')).toThrow('시각을 읽지 못했어요: 어제');
  });
});

describe('addDays', () => {
  it.each([
    { key: '2024-03-01', n: -1, result: '2024-02-29' },
    { key: '2023-03-01', n: -1, result: '2023-02-28' },
    { key: '2024-12-31', n: 1, result: '2025-01-01' },
    { key: '2025-01-01', n: -365, result: '2024-01-02' },
    // A daylight-saving change in many zones; UTC arithmetic neither skips nor doubles a day.
    { key: '2024-03-09', n: 1, result: '2024-03-10' },
    { key: '2024-03-10', n: 1, result: '2024-03-11' },
    { key: '2024-11-03', n: 1, result: '2024-11-04' },
    { key: '2024-05-05', n: 0, result: '2024-05-05' },
  ])('$key + $n = $result', ({ key, n, result }) => {
    expect(addDays(key, n)).toBe(result);
  });

  it.each(['2024-3-1', '2024-02-30', '20240301', ''])('rejects %j', (key) => {
    expect(() => addDays(key, 1)).toThrow(`날짜를 읽지 못했어요: ${key}`);
  });
});

describe('weekdayOf', () => {
  it.each([
    { key: '2025-03-15', weekday: 6 },
    { key: '2025-03-16', weekday: 0 },
    { key: '2024-02-29', weekday: 4 },
  ])('$key is weekday $weekday', ({ key, weekday }) => {
    expect(weekdayOf(key)).toBe(weekday);
  });
});
