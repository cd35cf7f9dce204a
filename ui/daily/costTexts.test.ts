import { describe, expect, it } from 'vitest';
import { chartSummary } from './costTexts';

describe('chartSummary', () => {
  it.each([
    {
      name: 'totals, costly days and the dearest day',
      days: [
        { date: '2026-03-01', app: 0, eval: 0 },
        { date: '2026-03-02', app: 1.5, eval: 0.25 },
        { date: '2026-03-03', app: 0.004, eval: 0 },
      ],
      text: '최근 30일 날짜별 비용 막대: 합계 $1.75 (앱 $1.50, 평가 $0.2500), 비용이 든 날 2일, 가장 많이 든 날 2026-03-02 $1.75',
    },
    {
      name: 'no cost at all',
      days: [{ date: '2026-03-01', app: 0, eval: 0 }],
      text: '최근 30일 날짜별 비용 막대: 비용이 든 날이 없어요',
    },
  ])('$name', ({ days, text }) => {
    expect(chartSummary(days)).toBe(text);
  });
});
