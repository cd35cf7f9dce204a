import { describe, expect, it } from 'vitest';
import {
  checkEntryDate,
  groupByDay,
  parseAmountText,
  periodAt,
  periodFor,
  summarizeLedger,
  validateLedgerEntry,
  type LedgerEntry,
  type NewLedgerEntry,
} from './ledger';
import sharedPeriods from './cases/ledger-periods.json';

describe('periodFor', () => {
  it.each([
    // start day 1: calendar months
    ['2025-03-15', 1, '2025-03-01', '2025-03-31'],
    ['2024-02-10', 1, '2024-02-01', '2024-02-29'],
    ['2025-12-31', null, '2025-12-01', '2025-12-31'],
    // a later start day, across the year's end both ways
    ['2025-03-10', 25, '2025-02-25', '2025-03-24'],
    ['2025-03-25', 25, '2025-03-25', '2025-04-24'],
    ['2025-01-10', 25, '2024-12-25', '2025-01-24'],
    ['2025-12-28', 25, '2025-12-25', '2026-01-24'],
    // start days past a short month's end run into the next month
    ['2025-05-15', 31, '2025-05-01', '2025-05-30'],
    ['2025-05-31', 31, '2025-05-31', '2025-06-30'],
    ['2025-03-02', 31, '2025-01-31', '2025-03-02'],
    ['2025-03-03', 31, '2025-03-03', '2025-03-30'],
    ['2024-03-01', 30, '2024-03-01', '2024-03-29'],
    ['2025-03-01', 29, '2025-03-01', '2025-03-28'],
    ['2024-02-29', 29, '2024-02-29', '2024-03-28'],
    // a stored start day that makes no sense counts as unset
    ['2025-03-15', 0, '2025-03-01', '2025-03-31'],
    ['2025-03-15', 32, '2025-03-01', '2025-03-31'],
  ])('%s with start day %s → %s ~ %s', (day, start, from, to) => {
    expect(periodFor(day, start)).toEqual({ from, to });
  });

  // Every start day must split time into months that contain their day, follow one another without
  // gap or overlap, and last roughly a month.
  it.each(Array.from({ length: 31 }, (_, i) => i + 1))('start day %i tiles two years', (start) => {
    let day = Date.UTC(2023, 11, 1);
    let previous = periodFor('2023-12-01', start);
    for (; day <= Date.UTC(2025, 11, 31); day += 86_400_000) {
      const key = new Date(day).toISOString().slice(0, 10);
      const period = periodFor(key, start);
      expect(period.from <= key && key <= period.to, `${key} in ${period.from}~${period.to}`).toBe(true);
      if (period.from !== previous.from) {
        const gapDays = (Date.parse(period.from) - Date.parse(previous.to)) / 86_400_000;
        expect(gapDays, `${previous.to} then ${period.from}`).toBe(1);
        const length = (Date.parse(previous.to) - Date.parse(previous.from)) / 86_400_000 + 1;
        expect(length).toBeGreaterThanOrEqual(26);
        expect(length).toBeLessThanOrEqual(34);
      }
      previous = period;
    }
  });
});

// The shared table the service's copy of the rule (the chat's "이번 달" and budgets) runs too.
describe('the shared ledger-month table', () => {
  it.each(Object.entries(sharedPeriods.months))('start day %s: every day of two years', (start, months) => {
    let checked = 0;
    for (const [from = '', to = ''] of months) {
      for (let day = Date.parse(from); day <= Date.parse(to); day += 86_400_000) {
        const key = new Date(day).toISOString().slice(0, 10);
        if (key < sharedPeriods.days.from || key > sharedPeriods.days.to) continue;
        expect(periodFor(key, Number(start)), key).toEqual({ from, to });
        checked += 1;
      }
    }
    expect(checked).toBe(731);
  });
});

describe('periodAt', () => {
  it.each([
    ['2025-03-10', 1, -1, '2025-02-01', '2025-02-28'],
    ['2024-03-31', 1, -1, '2024-02-01', '2024-02-29'],
    ['2025-03-10', 25, 0, '2025-02-25', '2025-03-24'],
    ['2025-03-10', 25, -1, '2025-01-25', '2025-02-24'],
    ['2025-01-10', 1, -13, '2023-12-01', '2023-12-31'],
    ['2025-05-31', 31, -1, '2025-05-01', '2025-05-30'],
    ['2025-05-31', 31, -3, '2025-03-03', '2025-03-30'],
  ])('%s, start day %s, offset %s → %s ~ %s', (today, start, offset, from, to) => {
    expect(periodAt(today, start, offset)).toEqual({ from, to });
  });
});

function entry(
  id: string,
  occurred_on: string,
  kind: LedgerEntry['kind'],
  category: string,
  amount_krw: number,
): LedgerEntry {
  return { id, kind, amount_krw, category, memo: null, occurred_on, source: 'manual' };
}

describe('summarizeLedger', () => {
  const period = { from: '2025-02-25', to: '2025-03-24' };

  it('adds up the period only, income apart, categories by amount then first appearance', () => {
    const entries = [
      entry('a', '2025-03-25', 'expense', '식비', 99_000), // the day after: left out
      entry('b', '2025-03-24', 'expense', '교통', 3_000),
      entry('c', '2025-03-20', 'income', '월급', 2_000_000),
      entry('d', '2025-03-20', 'expense', '쇼핑', 5_000),
      entry('e', '2025-03-10', 'expense', '식비', 3_000),
      entry('f', '2025-03-01', 'expense', '교통', 2_000),
      entry('g', '2025-02-25', 'expense', '의료', 5_000),
      entry('h', '2025-02-24', 'income', '용돈', 50_000), // the day before: left out
    ];
    const summary = summarizeLedger(entries, [], period);
    expect(summary).toMatchObject({ from: '2025-02-25', to: '2025-03-24', income: 2_000_000, expense: 18_000 });
    // 교통 (two entries), 쇼핑 and 의료 tie at 5,000 and keep the order they first appear in.
    expect(summary.byCategory).toEqual([
      { category: '교통', amount: 5_000, count: 2 },
      { category: '쇼핑', amount: 5_000, count: 1 },
      { category: '의료', amount: 5_000, count: 1 },
      { category: '식비', amount: 3_000, count: 1 },
    ]);
  });

  it('gives zeros and empty lists for an empty month', () => {
    expect(summarizeLedger([], [], period)).toEqual({ ...period, income: 0, expense: 0, byCategory: [], budgets: [] });
  });

  it('lists budgets in order with what each has used', () => {
    const entries = [entry('a', '2025-03-01', 'expense', '식비', 300_000), entry('b', '2025-03-02', 'expense', '교통', 50_000)];
    const rows = [
      { category: '교통', monthly_krw: 40_000 },
      { category: '식비', monthly_krw: 500_000 },
      { category: null, monthly_krw: 1_000_000 },
      { category: '생활', monthly_krw: 100_000 },
    ];
    expect(summarizeLedger(entries, rows, period).budgets).toEqual([
      { category: null, budget: 1_000_000, spent: 350_000, left: 650_000, usedPct: 35 },
      { category: '식비', budget: 500_000, spent: 300_000, left: 200_000, usedPct: 60 },
      { category: '교통', budget: 40_000, spent: 50_000, left: -10_000, usedPct: 125 },
      { category: '생활', budget: 100_000, spent: 0, left: 100_000, usedPct: 0 },
    ]);
  });
});

describe('validateLedgerEntry', () => {
  const good: NewLedgerEntry = { kind: 'expense', amount_krw: 9_000, category: '식비', memo: '점심', occurred_on: '2025-03-10' };

  it.each<[string, Partial<NewLedgerEntry>, string | null]>([
    ['a plain expense', {}, null],
    ['an income with an income category', { kind: 'income', category: '월급' }, null],
    ['the largest amount and a null memo', { amount_krw: 100_000_000, memo: null }, null],
    ['100 UTF-16 units of memo', { memo: '가'.repeat(100) }, null],
    ['amount 0', { amount_krw: 0 }, '금액은 1원부터 1억 원까지예요'],
    ['amount over 1억', { amount_krw: 100_000_001 }, '금액은 1원부터 1억 원까지예요'],
    ['a fractional amount', { amount_krw: 1.5 }, '금액은 1원부터 1억 원까지예요'],
    ['an amount too long to be exact', { amount_krw: Infinity }, '금액은 1원부터 1억 원까지예요'],
    ['an expense category on an income', { kind: 'income', category: '식비' }, '분류를 골라 주세요'],
    ['an income category on an expense', { category: '월급' }, '분류를 골라 주세요'],
    ['101 units of memo', { memo: 'a'.repeat(101) }, '메모는 100자까지예요'],
    // 51 emoji are 51 characters to the eye but 102 UTF-16 units.
    ['51 emoji', { memo: '🍜'.repeat(51) }, '메모는 100자까지예요'],
    // The amount rule comes first, then the category, then the memo.
    ['every rule broken', { amount_krw: 0, category: '?', memo: 'a'.repeat(101) }, '금액은 1원부터 1억 원까지예요'],
    ['category and memo broken', { category: '?', memo: 'a'.repeat(101) }, '분류를 골라 주세요'],
  ])('%s', (_, change, message) => {
    expect(validateLedgerEntry({ ...good, ...change })).toBe(message);
  });
});

describe('checkEntryDate', () => {
  it.each([
    ['2025-03-10', null],
    ['2025-01-01', null],
    ['2025-03-11', '오늘 이후 날짜에는 기록할 수 없어요'],
    ['', '날짜를 골라 주세요'],
    ['2025-3-1', '날짜를 골라 주세요'],
  ])('%j on 2025-03-10 → %s', (date, message) => {
    expect(checkEntryDate(date, '2025-03-10')).toBe(message);
  });
});

describe('groupByDay', () => {
  it('opens a group at every change of day, keeping the order within a day', () => {
    const entries = [
      entry('a', '2025-03-15', 'expense', '식비', 1),
      entry('b', '2025-03-15', 'income', '월급', 2),
      entry('c', '2025-03-14', 'expense', '교통', 3),
      entry('d', '2025-03-12', 'expense', '교통', 4),
      entry('e', '2025-03-12', 'expense', '교통', 5),
    ];
    expect(groupByDay(entries).map((g) => [g.date, g.items.map((e) => e.id)])).toEqual([
      ['2025-03-15', ['a', 'b']],
      ['2025-03-14', ['c']],
      ['2025-03-12', ['d', 'e']],
    ]);
    expect(groupByDay([])).toEqual([]);
  });
});

describe('parseAmountText', () => {
  it.each([
    ['12,000원', 12_000],
    ['  9000 ', 9_000],
    ['0', 0],
    ['', 0],
    ['원', 0],
    ['-1,500', 1_500],
    ['1.5', 15],
    ['007', 7],
  ])('%j → %d', (text, amount) => {
    expect(parseAmountText(text)).toBe(amount);
  });

  it('reads digits too many to be exact as an amount the rules refuse', () => {
    const amount = parseAmountText('9'.repeat(400));
    expect(validateLedgerEntry({ kind: 'expense', amount_krw: amount, category: '식비', memo: null, occurred_on: '2025-03-01' })).toBe(
      '금액은 1원부터 1억 원까지예요',
    );
  });
});
