import { describe, expect, it } from 'vitest';
import { barsLayout, type BarDay } from './bars';
import { toDietTotalsRow } from './dailyData';
import { dietCardOf, dietDaysOf, windowDays, type DietDay } from './diet';

const TODAY = '2025-03-10'; // a Monday

describe('the diet week', () => {
  it('runs from six days back to today, across a month end', () => {
    expect(windowDays('2025-03-02')).toEqual([
      '2025-02-24',
      '2025-02-25',
      '2025-02-26',
      '2025-02-27',
      '2025-02-28',
      '2025-03-01',
      '2025-03-02',
    ]);
  });

  it('logs the days that have a row (the last one read wins), numbers rounded, 0 kcal included', () => {
    const rows = [
      toDietTotalsRow({ day: '2025-03-04', kcal: '1980.6', protein_g: 80.4 }),
      toDietTotalsRow({ day: '2025-03-08', kcal: 0, protein_g: null }),
      toDietTotalsRow({ day: '2025-03-10', kcal: 500, protein_g: 20 }),
      toDietTotalsRow({ day: '2025-03-10', kcal: 700, protein_g: 30 }),
      toDietTotalsRow({ day: '2025-03-11', kcal: 900, protein_g: 30 }),
    ].filter((row) => row !== null);
    const days = dietDaysOf(rows, TODAY);
    expect(days.map((day) => [day.date, day.logged, day.kcal, day.protein_g])).toEqual([
      ['2025-03-04', true, 1981, 80],
      ['2025-03-05', false, 0, 0],
      ['2025-03-06', false, 0, 0],
      ['2025-03-07', false, 0, 0],
      ['2025-03-08', true, 0, 0],
      ['2025-03-09', false, 0, 0],
      ['2025-03-10', true, 700, 30],
    ]);
  });

  it('drops rows without a day', () => {
    expect(toDietTotalsRow({ day: null, kcal: 100 })).toBeNull();
    expect(toDietTotalsRow({ day: '2025-3-4', kcal: 100 })).toBeNull();
  });
});

function week(logged: Record<string, [number, number]>): DietDay[] {
  return windowDays(TODAY).map((date) => {
    const day = logged[date];
    return day ? { date, logged: true, kcal: day[0], protein_g: day[1] } : { date, logged: false, kcal: 0, protein_g: 0 };
  });
}

describe('the diet card', () => {
  it('averages over the logged days only: 3 of 7', () => {
    const card = dietCardOf(week({ '2025-03-05': [1800, 70], '2025-03-07': [2100, 90], '2025-03-10': [2400, 101] }), 2200);
    expect(card.meta).toBe('기록 3일');
    expect(card.chart?.sum).toBe('평균 2,100kcal (목표 2,200) · 단백질 87g');
    expect(card.chart?.largest).toBe(2400);
    expect(card.chart?.days.map((day) => day.tooltip)).toEqual([
      '2025-03-04 기록 없음',
      '2025-03-05 1,800kcal · 단백질 70g',
      '2025-03-06 기록 없음',
      '2025-03-07 2,100kcal · 단백질 90g',
      '2025-03-08 기록 없음',
      '2025-03-09 기록 없음',
      '2025-03-10 2,400kcal · 단백질 101g',
    ]);
  });

  it('leaves the target out of the line without one, and shows the empty note with nothing logged', () => {
    expect(dietCardOf(week({ '2025-03-10': [1500, 60] }), null).chart?.sum).toBe('평균 1,500kcal · 단백질 60g');
    expect(dietCardOf(week({}), 2200)).toEqual({ meta: '기록 0일', chart: null });
  });
});

const bar = (date: string, value: number | null): BarDay => ({ date, value, tooltip: date });

describe('the bar chart', () => {
  it('draws a logged 0 kcal day at the least height and no bar for a day without a record', () => {
    const layout = barsLayout([bar('2025-03-09', 0), bar('2025-03-10', null)], 0);
    expect(layout.scale).toBe(1);
    expect(layout.columns.map((column) => column.heightPct)).toEqual([2, null]);
    expect(layout.targetBottomPx).toBeNull();
  });

  it('raises the scale to a target above every day, so the line sits at the top of the bars', () => {
    const layout = barsLayout([bar('2025-03-09', 1100), bar('2025-03-10', 1650)], 1650, 2200);
    expect(layout.scale).toBe(2200);
    expect(layout.columns.map((column) => column.heightPct)).toEqual([50, 75]);
    expect(layout.targetBottomPx).toBe(140);
  });

  it('puts a target inside the bars at its share of their space, above the weekday row', () => {
    const layout = barsLayout([bar('2025-03-10', 3000)], 3000, 1500);
    expect(layout.targetBottomPx).toBe(20 + 120 * 0.5);
    expect(barsLayout([bar('2025-03-10', 3000)], 3000, 0).targetBottomPx).toBeNull();
  });

  it('names each column by the weekday of its date and marks the last as today', () => {
    const layout = barsLayout(
      windowDays(TODAY).map((date) => bar(date, 1)),
      1,
    );
    expect(layout.columns.map((column) => column.weekday).join('')).toBe('화수목금토일월');
    expect(layout.columns.map((column) => column.today)).toEqual([false, false, false, false, false, false, true]);
  });
});
