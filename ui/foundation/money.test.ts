import { describe, expect, it } from 'vitest';
import { changeClass, moneyText } from './money';

describe('moneyText', () => {
  it.each([
    { amount: 0, text: '0원' },
    { amount: 1234.5, text: '1,235원' },
    { amount: -1500.4, text: '-1,500원' },
    { amount: 999, text: '999원' },
    { amount: 1000, text: '1,000원' },
    { amount: 1234567890, text: '1,234,567,890원' },
    { amount: -0.4, text: '0원' },
    { amount: -2.5, text: '-2원' },
  ])('$amount → $text', ({ amount, text }) => {
    expect(moneyText(amount)).toBe(text);
  });
});

describe('changeClass', () => {
  it.each([
    { change: 3, cls: 'is-up' },
    { change: 0.01, cls: 'is-up' },
    { change: -0.01, cls: 'is-down' },
    { change: 0, cls: '' },
    { change: -0, cls: '' },
    { change: null, cls: '' },
    { change: undefined, cls: '' },
    { change: Number.NaN, cls: '' },
  ])('$change → "$cls"', ({ change, cls }) => {
    expect(changeClass(change)).toBe(cls);
  });
});
