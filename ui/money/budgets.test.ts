import { describe, expect, it } from 'vitest';
import { barWidthOf, budgetStatusOf, checkBudgetAmount, isOverBudget, orderBudgets } from './budgets';

describe('budgetStatusOf', () => {
  const byCategory = new Map([
    ['식비', 120_000],
    ['교통', 999_500],
  ]);

  it.each([
    // [category, budget, expected spent, left, usedPct, over]
    [null, 1_000_000, 1_200_000, -200_000, 120, true],
    [null, 1_200_000, 1_200_000, 0, 100, true],
    ['교통', 1_000_000, 999_500, 500, 100, true],
    ['교통', 1_000_000_000, 999_500, 999_000_500, 0, false],
    ['식비', 240_000, 120_000, 120_000, 50, false],
    // 120,000 of 370,000 is 32.43 %; of 240,001 it is 49.9998 %; of 320,000 it is 37.5 % (half up)
    ['식비', 370_000, 120_000, 250_000, 32, false],
    ['식비', 240_001, 120_000, 120_001, 50, false],
    ['식비', 320_000, 120_000, 200_000, 38, false],
    ['의료', 50_000, 0, 50_000, 0, false],
    ['몰라요', 50_000, 0, 50_000, 0, false],
    // a zero budget stored elsewhere must not produce NaN
    [null, 0, 1_200_000, -1_200_000, 100, true],
    ['의료', 0, 0, 0, 0, false],
  ] as const)('%s of %d', (category, budget, spent, left, usedPct, over) => {
    const status = budgetStatusOf({ category, monthly_krw: budget }, 1_200_000, byCategory);
    expect(status).toEqual({ category, budget, spent, left, usedPct });
    expect(isOverBudget(status)).toBe(over);
  });

  it('fills the bar to the percent used, never past the track', () => {
    const widths = [0, 35, 100, 250].map((usedPct) => barWidthOf({ category: null, budget: 1, spent: 0, left: 0, usedPct }));
    expect(widths).toEqual([0, 35, 100, 100]);
  });
});

describe('orderBudgets', () => {
  it('puts the overall budget and unknown categories first, then the expense list order, ties kept', () => {
    const rows = [
      { category: '기타', monthly_krw: 1 },
      { category: '교통', monthly_krw: 2 },
      { category: '옛날 분류', monthly_krw: 3 },
      { category: '식비', monthly_krw: 4 },
      { category: null, monthly_krw: 5 },
    ];
    expect(orderBudgets(rows).map((r) => r.monthly_krw)).toEqual([3, 5, 4, 2, 1]);
  });
});

describe('checkBudgetAmount', () => {
  it.each([
    [0, null],
    [1_000, null],
    [1_000_000_000, null],
    [500, '예산은 1,000원부터예요'],
    [999, '예산은 1,000원부터예요'],
    [1_000_000_001, '예산은 1,000원부터예요'],
    [1_500.5, '예산은 1,000원부터예요'],
    [Infinity, '예산은 1,000원부터예요'],
  ])('%d → %s', (amount, message) => {
    expect(checkBudgetAmount(amount)).toBe(message);
  });
});
